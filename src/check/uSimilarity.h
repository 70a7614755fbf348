// Similarity of submissions: tokens with names and values normalised, winnowed fingerprints of
// token sequences, pairs within a class and against an index of earlier years, shared passages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace vexo {

// Where a token stands: 0-based line, byte range in the line.
struct TTokenPlace {
    int line = 0;
    int begin = 0, end = 0;
};

// A source as tokens: comments, directive lines and layout are gone; names of the program's own
// variables and functions read as one token, every literal as another, so that renaming and
// changed constants leave the sequence as it was.
struct TTokenized {
    std::vector<std::uint32_t> codes;
    std::vector<TTokenPlace> places;
    // The tokens that begin a unit of their own: each function, and the main code between them.
    // No k-gram spans two units, so that the order of the functions does not matter.
    std::vector<std::size_t> unitStarts;
};

TTokenized TokenizeSource(const std::vector<std::string>& lines);

struct TSimilarityOptions {
    // Tokens per k-gram, and the window of the winnowing: any shared run of at least
    // gram + window - 1 tokens yields a shared fingerprint.
    std::size_t gram = 12;
    std::size_t window = 8;
    // Pairs with at least this score (0..1) are reported.
    double threshold = 0.7;
    // Fewer shared fingerprints than this are no evidence: short programs of one small task look
    // alike by necessity.
    std::size_t minShared = 8;
    // A fingerprint in more than this share of a group (and more than commonMin of its members)
    // is what the task makes everyone write, and is left out.
    double commonShare = 0.3;
    std::size_t commonMin = 10;
};

// The hash of every k-gram, by its first token; NoGram where the k-gram would span two units.
std::vector<std::uint64_t> GramHashes(const TTokenized& tokens, std::size_t gram);
inline constexpr std::uint64_t NoGram = ~std::uint64_t{0};
// The winnowed fingerprints of a source, sorted and unique, without those of the start code.
std::vector<std::uint64_t> Fingerprints(const std::vector<std::uint64_t>& grams, std::size_t window,
                                        const std::unordered_set<std::uint64_t>& startCode);
// Fingerprints shared / all, counted over both: 1 for the same sequence, 0 for nothing shared.
double SimilarityScore(std::size_t shared, std::size_t sizeA, std::size_t sizeB);

struct TSimilarPair {
    std::size_t a = 0;  // a current submission
    std::size_t b = 0;  // a current submission, or an earlier one when `earlier`
    bool earlier = false;
    double score = 0;
    std::size_t shared = 0;
};

// A passage one source shares with another: token ranges [from, to) in each.
struct TPassage {
    std::size_t aFrom = 0, aTo = 0, bFrom = 0, bTo = 0;
};

// Fingerprints of earlier submissions, searched by fingerprint rather than pair by pair.
class TEarlierIndex {
public:
    struct TEntry {
        std::string name, path;
        std::size_t prints = 0;  // fingerprints that count
    };
    // Adds a source; `name` as the report shows it.
    void Add(const std::string& name, const std::string& path, const std::vector<std::uint64_t>& prints);
    // Sorts the index and drops what most earlier submissions share; call once after the last Add.
    void Finish(const TSimilarityOptions& options);
    const std::vector<TEntry>& Entries() const { return entries; }
    // Each earlier submission with the number of fingerprints it shares with `prints`.
    std::vector<std::pair<std::size_t, std::size_t>> Shared(const std::vector<std::uint64_t>& prints) const;
    // Whether most earlier submissions had this fingerprint (it was dropped).
    bool Common(std::uint64_t print) const;

private:
    std::vector<TEntry> entries;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> postings;
    std::vector<std::uint64_t> common;
};

// The similarity check of one class: the start code, the current submissions, maybe an index of
// earlier ones.
class TSimilarityCheck {
public:
    explicit TSimilarityCheck(const TSimilarityOptions& options = {}) : options(options) {}
    const TSimilarityOptions& Options() const { return options; }

    void SetStartCode(const std::vector<std::string>& lines);
    const std::unordered_set<std::uint64_t>& StartCodeGrams() const { return startGrams; }
    // Fingerprints of a source with the start code taken out.
    std::vector<std::uint64_t> PrintsOf(const std::vector<std::string>& lines) const;
    std::vector<std::uint64_t> PrintsOf(const TTokenized& tokens) const;

    // Current submissions in the class's order; an unreadable one is added empty.
    void AddCurrent(const std::vector<std::string>& lines);
    // The pairs of current submissions, and of current with earlier ones, at or above the
    // threshold, the most similar first.
    std::vector<TSimilarPair> Pairs(const TEarlierIndex* earlier) const;

    // The passages two sources share outside the start code, in the order of `a`.
    std::vector<TPassage> SharedPassages(const TTokenized& a, const TTokenized& b) const;

private:
    TSimilarityOptions options;
    std::unordered_set<std::uint64_t> startGrams;
    std::vector<std::vector<std::uint64_t>> current;
};

}  // namespace vexo
