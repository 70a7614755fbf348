// Token fingerprints of VexoCode sources and the pairs they show: winnowing over k-grams of
// normalised tokens, with the start code and what a whole class shares taken out.
#include "uSimilarity.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "uVcSandbox.h"
#include "uVexoCode.h"

namespace vexo {

namespace {

// Folds the bytes in one at a time, each XORed before the multiplication, so the order of the
// letters changes the result. The product wraps at 32 bits, which is defined for unsigned values.
std::uint32_t codeOf(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Spreads the bits of a rolling hash. Fingerprints keeps the smallest hash of a window, so this
// mixing decides which grams are chosen. Each step can be undone, so different inputs stay
// different.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Only A to Z change. Bytes of non-ASCII letters stay as they are, and the locale plays no part.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The names a program cannot rename: the sandbox's functions and the function result.
const std::unordered_set<std::string>& fixedNames() {
    // Built once, at the first call, by letting the sandbox register its functions in an empty
    // program. A function added to the sandbox is therefore known here without a second list.
    static const std::unordered_set<std::string> names = [] {
        std::unordered_set<std::string> n = {"result"};
        TProgram prog;
        TSandboxBrixel sandbox;
        sandbox.AddFunctions(prog);
        for (int i = 0; i < prog.FunctionList().Count(); ++i) n.insert(prog.FunctionList().GetItems(i)->Name());
        return n;
    }();
    return names;
}

// What a word stands for in the token sequence.
std::string_view wordClass(std::string_view word, std::string& scratch) {
    static const std::unordered_set<std::string> keywords = {
        "if",  "else", "elseif", "endif", "while", "endwhile", "function", "endfunction", "div", "or",
        "and", "not",  "ref",    "void",  "bool",  "int",      "float",    "string",      "key"};
    static const std::unordered_set<std::string> literals = {"true", "false", "knone", "kleft", "kright", "kdown", "krotate"};
    // The returned view may point into `scratch`, so it holds only until the next call with the
    // same string. Keywords and literals are looked up in lower case, the fixed names in their
    // exact spelling.
    scratch = lower(word);
    if (keywords.count(scratch)) return scratch;
    if (literals.count(scratch)) return "L";
    if (fixedNames().count(std::string(word))) return word;
    return "I";
}

// Bytes from 0x80 up count as part of a word, so an umlaut in UTF-8 does not split a name.
bool isWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

}  // namespace

// Makes one pass over the lines. `codes` and `places` grow together, so an index means the same
// token in both, and SharedPassages can hand out token ranges that lead back to the text.
TTokenized TokenizeSource(const std::vector<std::string>& lines) {
    TTokenized t;
    std::string scratch;
    static const std::uint32_t function = codeOf("function"), endFunction = codeOf("endfunction");
    auto add = [&](std::string_view text, int line, std::size_t begin, std::size_t end) {
        const std::uint32_t code = codeOf(text);
        // The token after `endfunction` opens a unit whether it is main code or the next function.
        // In `x = 1 function f() endfunction y = 2` the units start at tokens 0, 3 and 8.
        const bool afterEnd = !t.codes.empty() && t.codes.back() == endFunction;
        if (t.codes.empty() || code == function || afterEnd) t.unitStarts.push_back(t.codes.size());
        t.codes.push_back(code);
        t.places.push_back({line, static_cast<int>(begin), static_cast<int>(end)});
    };
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::string_view s = lines[l];
        // As the parser reads it: a directive line is skipped whole, "//" starts a comment even in
        // a string.
        if (s.find("//!") != std::string_view::npos) continue;
        s = s.substr(0, s.find("//"));
        const int line = static_cast<int>(l);
        for (std::size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c <= 32) {
                ++i;
            } else if (c == '"') {
                std::size_t j = i + 1;
                // A backslash covers the byte after it, so `\"` does not end the literal.
                for (bool escaped = false; j < s.size(); ++j) {
                    if (escaped) escaped = false;
                    else if (s[j] == '\\') escaped = true;
                    else if (s[j] == '"') break;
                }
                // An unclosed string runs to the end of the line. There j is already s.size(), and
                // the minimum keeps j + 1 from going past it.
                j = std::min(j + 1, s.size());
                add("L", line, i, j);
                i = j;
            } else if (c >= '0' && c <= '9') {
                // Letters and points belong to the number, so `1.5` and `2e3` are one literal
                // each.
                std::size_t j = i;
                while (j < s.size() && (isWordByte(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
                add("L", line, i, j);
                i = j;
            } else if (isWordByte(c)) {
                std::size_t j = i;
                while (j < s.size() && isWordByte(static_cast<unsigned char>(s[j]))) ++j;
                // Variables `i` and `total` both hash as "I", while the recorded place still
                // covers the spelling in the source.
                add(wordClass(s.substr(i, j - i), scratch), line, i, j);
                i = j;
            } else {
                static const std::string_view pairs[] = {"==", "!=", "<>", "<=", ">="};
                std::size_t len = 1;
                // `<=` is one token, not `<` and `=`. At the last byte of a line substr gives a
                // single byte, no pair fits and len stays 1.
                for (std::string_view p : pairs)
                    if (s.substr(i, 2) == p) len = 2;
                add(s.substr(i, len), line, i, i + len);
                i += len;
            }
        }
    }
    return t;
}

// Uses a rolling hash, so the cost per gram does not grow with its length. Entry i belongs to the
// gram starting at token i: 20 tokens with gram 12 give 9 entries. A gram of 0 or a source shorter
// than one gram gives an empty result.
std::vector<std::uint64_t> GramHashes(const TTokenized& tokens, std::size_t gram) {
    const std::vector<std::uint32_t>& c = tokens.codes;
    std::vector<std::uint64_t> out;
    if (gram == 0 || c.size() < gram) return out;
    const std::uint64_t base = 1000003ULL;
    std::uint64_t top = 1;  // base^(gram-1)
    for (std::size_t i = 1; i < gram; ++i) top *= base;
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < gram; ++i) h = h * base + c[i];
    out.reserve(c.size() - gram + 1);
    out.push_back(mix(h));
    for (std::size_t i = gram; i < c.size(); ++i) {
        // Takes out the oldest token, shifts the rest and adds the new one. All of it is
        // arithmetic modulo 2^64, so the subtraction stays exact after a wraparound.
        h = (h - c[i - gram] * top) * base + c[i];
        out.push_back(mix(h));
    }
    // A k-gram that reaches into the next unit is none.
    const std::vector<std::size_t>& starts = tokens.unitStarts;
    // With a unit starting at token 20 and gram 12, entries 9 to 19 become NoGram. Entry 8 covers
    // tokens 8 to 19 and stays. A start below `gram` begins at entry 0.
    for (std::size_t u = 1; u < starts.size(); ++u)
        for (std::size_t i = starts[u] >= gram ? starts[u] - gram + 1 : 0; i < starts[u] && i < out.size(); ++i)
            out[i] = NoGram;
    return out;
}

std::vector<std::uint64_t> Fingerprints(const std::vector<std::uint64_t>& grams, std::size_t window,
                                        const std::unordered_set<std::uint64_t>& startCode) {
    std::vector<std::uint64_t> prints;
    if (grams.empty()) return prints;
    // A source with fewer grams than the window gets one window over all of them. A window of 0
    // counts as 1.
    window = std::max<std::size_t>(1, std::min(window, grams.size()));
    // The rightmost minimum of each window; a window that keeps its minimum adds nothing new.
    std::size_t chosen = grams.size();
    for (std::size_t from = 0; from + window <= grams.size(); ++from) {
        std::size_t best = from;
        // While the old minimum is still inside the window, only the gram that just entered can
        // replace it. Once it has dropped out, the whole window is searched again. `<=` makes the
        // later of two equal grams win in both branches.
        if (chosen != grams.size() && chosen >= from) {
            best = chosen;
            if (grams[from + window - 1] <= grams[best]) best = from + window - 1;
        } else {
            for (std::size_t i = from; i < from + window; ++i)
                if (grams[i] <= grams[best]) best = i;
        }
        if (best != chosen) {
            chosen = best;
            // `chosen` moves on even when the gram is not stored, so start code takes part in the
            // choice and is dropped afterwards. NoGram is the largest value and wins only in a
            // window that holds nothing else.
            if (grams[best] != NoGram && !startCode.count(grams[best])) prints.push_back(grams[best]);
        }
    }
    // Each fingerprint counts once per source. The counting in TEarlierIndex and Pairs relies on
    // that.
    std::sort(prints.begin(), prints.end());
    prints.erase(std::unique(prints.begin(), prints.end()), prints.end());
    return prints;
}

// With 30 shared fingerprints and sizes 40 and 60 the score is 60 / 100 = 0.6. Two empty sources
// score 0 instead of dividing by zero.
double SimilarityScore(std::size_t shared, std::size_t sizeA, std::size_t sizeB) {
    if (sizeA + sizeB == 0) return 0;
    return std::min(1.0, 2.0 * static_cast<double>(shared) / static_cast<double>(sizeA + sizeB));
}

namespace {

// A fingerprint shared by more than this many members of a group of `members` is common ground.
std::size_t commonLimit(const TSimilarityOptions& o, std::size_t members) {
    // With the default options 45 members give 13, so a fingerprint in 14 of them is dropped. In
    // small groups commonMin decides: with ten members or fewer nothing is dropped.
    return std::max(o.commonMin, static_cast<std::size_t>(o.commonShare * static_cast<double>(members)));
}

}  // namespace

void TEarlierIndex::Add(const std::string& name, const std::string& path, const std::vector<std::uint64_t>& prints) {
    // The id is the position in `entries`, and the postings refer to it, so entries must keep
    // their order.
    const auto id = static_cast<std::uint32_t>(entries.size());
    entries.push_back({name, path, prints.size()});
    for (std::uint64_t p : prints) postings.emplace_back(p, id);
}

void TEarlierIndex::Finish(const TSimilarityOptions& options) {
    // Brings equal fingerprints together, which both the counting below and the search in Shared
    // need.
    std::sort(postings.begin(), postings.end());
    const std::size_t limit = commonLimit(options, entries.size());
    std::size_t out = 0;
    for (std::size_t i = 0; i < postings.size();) {
        std::size_t j = i;
        while (j < postings.size() && postings[j].first == postings[i].first) ++j;
        if (j - i > limit) {
            // The runs come in ascending order, so `common` is sorted without further work, as the
            // binary search in Common requires.
            common.push_back(postings[i].first);
            // The entry's size shrinks too. Otherwise dropped fingerprints would still lower its
            // score in Pairs.
            for (std::size_t k = i; k < j; ++k) --entries[postings[k].second].prints;
        } else {
            // Compacts in place: `out` never passes i, so only postings already read are
            // overwritten.
            for (std::size_t k = i; k < j; ++k) postings[out++] = postings[k];
        }
        i = j;
    }
    postings.resize(out);
    postings.shrink_to_fit();
}

bool TEarlierIndex::Common(std::uint64_t print) const { return std::binary_search(common.begin(), common.end(), print); }

std::vector<std::pair<std::size_t, std::size_t>> TEarlierIndex::Shared(const std::vector<std::uint64_t>& prints) const {
    std::unordered_map<std::uint32_t, std::size_t> counts;
    for (std::uint64_t p : prints) {
        // Id 0 is the smallest possible, so the search lands on the first posting of p. This needs
        // the order made by Finish.
        auto it = std::lower_bound(postings.begin(), postings.end(), std::make_pair(p, std::uint32_t{0}));
        for (; it != postings.end() && it->first == p; ++it) ++counts[it->second];
    }
    std::vector<std::pair<std::size_t, std::size_t>> out(counts.begin(), counts.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Must come before AddCurrent, which computes its fingerprints at once with the start code known
// at that moment.
void TSimilarityCheck::SetStartCode(const std::vector<std::string>& lines) {
    std::vector<std::uint64_t> grams = GramHashes(TokenizeSource(lines), options.gram);
    startGrams = std::unordered_set<std::uint64_t>(grams.begin(), grams.end());
}

std::vector<std::uint64_t> TSimilarityCheck::PrintsOf(const TTokenized& tokens) const {
    return Fingerprints(GramHashes(tokens, options.gram), options.window, startGrams);
}

std::vector<std::uint64_t> TSimilarityCheck::PrintsOf(const std::vector<std::string>& lines) const {
    return PrintsOf(TokenizeSource(lines));
}

// Empty lines still add an entry, so indices match the class's order. Such an entry has no
// fingerprints and appears in no pair.
void TSimilarityCheck::AddCurrent(const std::vector<std::string>& lines) { current.push_back(PrintsOf(lines)); }

std::vector<TSimilarPair> TSimilarityCheck::Pairs(const TEarlierIndex* earlier) const {
    const std::size_t n = current.size();
    std::vector<std::pair<std::uint64_t, std::uint32_t>> all;
    for (std::size_t i = 0; i < n; ++i)
        for (std::uint64_t p : current[i]) all.emplace_back(p, static_cast<std::uint32_t>(i));
    // Sorts by fingerprint, then by submission. Within a run of equal fingerprints the submission
    // indices therefore ascend.
    std::sort(all.begin(), all.end());

    // What the class has in common counts for nobody; the rest is counted pair by pair.
    const std::size_t limit = commonLimit(options, n);
    std::vector<std::size_t> size(n);
    for (std::size_t i = 0; i < n; ++i) size[i] = current[i].size();
    std::vector<std::vector<std::uint64_t>> own(n);
    std::unordered_map<std::uint64_t, std::uint32_t> shared;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j < all.size() && all[j].first == all[i].first) ++j;
        if (j - i > limit) {
            for (std::size_t k = i; k < j; ++k) --size[all[k].second];
        } else {
            // Counts every pair in the run. Since x comes before y, the smaller index always sits
            // in the upper 32 bits and a pair has just one key. The limit also bounds this
            // quadratic loop.
            for (std::size_t x = i; x < j; ++x) {
                own[all[x].second].push_back(all[x].first);
                for (std::size_t y = x + 1; y < j; ++y) ++shared[(std::uint64_t{all[x].second} << 32) | all[y].second];
            }
        }
        i = j;
    }
    std::vector<TSimilarPair> pairs;
    for (const auto& [key, count] : shared) {
        TSimilarPair p;
        p.a = static_cast<std::size_t>(key >> 32);
        p.b = static_cast<std::size_t>(key & 0xFFFFFFFFu);
        p.shared = count;
        p.score = SimilarityScore(count, size[p.a], size[p.b]);
        if (p.shared >= options.minShared && p.score >= options.threshold) pairs.push_back(p);
    }
    if (earlier)
        for (std::size_t i = 0; i < n; ++i) {
            // Against earlier years, what those years all wrote counts for nobody either.
            std::vector<std::uint64_t> mine;
            for (std::uint64_t p : own[i])
                if (!earlier->Common(p)) mine.push_back(p);
            // The sizes on both sides leave out what earlier submissions had in common, so the
            // score compares like with like.
            for (const auto& [id, count] : earlier->Shared(mine)) {
                TSimilarPair p;
                p.a = i;
                p.b = id;
                p.earlier = true;
                p.shared = count;
                p.score = SimilarityScore(count, mine.size(), earlier->Entries()[id].prints);
                if (p.shared >= options.minShared && p.score >= options.threshold) pairs.push_back(p);
            }
        }
    // The maps give no fixed order, so ties are broken down to `b`. Equal input thus gives the
    // same list, with pairs inside the class before earlier ones.
    std::sort(pairs.begin(), pairs.end(), [](const TSimilarPair& x, const TSimilarPair& y) {
        if (x.score != y.score) return x.score > y.score;
        if (x.a != y.a) return x.a < y.a;
        if (x.earlier != y.earlier) return !x.earlier;
        return x.b < y.b;
    });
    return pairs;
}

// Goes through `a` greedily: at each token it takes the longest match in `b`, marks its tokens as
// used and continues behind it. Ranges of different passages overlap in neither source.
std::vector<TPassage> TSimilarityCheck::SharedPassages(const TTokenized& a, const TTokenized& b) const {
    const std::size_t k = options.gram;
    const std::vector<std::uint64_t> ga = GramHashes(a, k), gb = GramHashes(b, k);
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> where;
    for (std::size_t j = 0; j < gb.size(); ++j)
        if (gb[j] != NoGram && !startGrams.count(gb[j])) where[gb[j]].push_back(j);
    std::vector<bool> usedB(b.codes.size(), false);
    std::vector<TPassage> out;
    for (std::size_t i = 0; i < ga.size();) {
        auto it = where.find(ga[i]);
        std::size_t bestLen = 0, bestJ = 0;
        if (it != where.end())
            for (std::size_t j : it->second) {
                // Testing the two ends is enough. A used range is at least k tokens long, so it
                // cannot lie strictly inside a gram of k tokens.
                if (usedB[j] || usedB[j + k - 1]) continue;
                std::size_t len = 1;
                while (i + len < ga.size() && j + len < gb.size() && ga[i + len] == gb[j + len] &&
                       !usedB[j + len + k - 1] && !startGrams.count(ga[i + len]))
                    ++len;
                // Among equally long matches the earliest in `b` wins.
                if (len > bestLen) {
                    bestLen = len;
                    bestJ = j;
                }
            }
        if (bestLen == 0) {
            ++i;
            continue;
        }
        // A run of n grams covers n + k - 1 tokens: 5 grams of 12 tokens cover 16.
        TPassage p{i, i + bestLen + k - 1, bestJ, bestJ + bestLen + k - 1};
        for (std::size_t t = p.bFrom; t < p.bTo; ++t) usedB[t] = true;
        out.push_back(p);
        i = p.aTo;
    }
    return out;
}

}  // namespace vexo
