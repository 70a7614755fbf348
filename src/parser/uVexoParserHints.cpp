// What the parser's hints are made of: how far a word is from the names the learner may have meant,
// and the German quoting of words in a sentence.
#include <algorithm>
#include <array>
#include <vector>

#include "uVexoParserIntern.h"

namespace vexo {

namespace {

char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// How many edits a typo of `word` may hold and still count as meant: short words allow fewer.
int allowedEdits(std::size_t length) {
    if (length <= 2) return 0;
    if (length <= 4) return 1;
    if (length <= 8) return 2;
    return 3;
}

}  // namespace

int EditDistance(std::string_view a, std::string_view b, int limit) {
    const std::size_t n = a.size(), m = b.size();
    if ((n > m ? n - m : m - n) > static_cast<std::size_t>(limit)) return limit + 1;
    // Three rows suffice: a swap of two neighbours looks two rows back.
    std::vector<int> before(m + 1), prev(m + 1), cur(m + 1);
    for (std::size_t j = 0; j <= m; ++j) prev[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        cur[0] = static_cast<int>(i);
        int rowBest = cur[0];
        for (std::size_t j = 1; j <= m; ++j) {
            const int cost = lowerChar(a[i - 1]) == lowerChar(b[j - 1]) ? 0 : 1;
            int d = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            if (i > 1 && j > 1 && lowerChar(a[i - 1]) == lowerChar(b[j - 2]) &&
                lowerChar(a[i - 2]) == lowerChar(b[j - 1]))
                d = std::min(d, before[j - 2] + 1);
            cur[j] = d;
            rowBest = std::min(rowBest, d);
        }
        if (rowBest > limit) return limit + 1;
        std::swap(before, prev);
        std::swap(prev, cur);
    }
    return prev[m];
}

std::vector<std::string> NearestNames(std::string_view word, const std::vector<std::string_view>& candidates) {
    std::vector<std::string> found;
    // Names are told apart by case, so a word that differs from a name only in case is that name.
    for (std::string_view c : candidates)
        if (c.size() == word.size() && c != word && EditDistance(word, c, 0) == 0) return {std::string(c)};
    if (word.size() > 64) return found;
    const int limit = allowedEdits(word.size());
    if (limit == 0) return found;
    int best = limit + 1;
    for (std::string_view c : candidates) {
        if (c == word || c.empty()) continue;
        const int d = EditDistance(word, c, std::min(best, limit));
        if (d > limit || d > best) continue;
        if (d < best) {
            best = d;
            found.clear();
        }
        if (found.size() < 2 && std::find(found.begin(), found.end(), c) == found.end()) found.emplace_back(c);
    }
    return found;
}

std::string Quoted(std::string_view word) {
    std::string s = "\u201E";
    s += word;
    s += "\u201C";
    return s;
}

std::string QuoteList(const std::vector<std::string>& names) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) s += i + 1 == names.size() ? " oder " : ", ";
        s += Quoted(names[i]);
    }
    return s;
}

bool isIdentifierWord(std::string_view word) {
    if (word.empty()) return false;
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::string_view leadingIdentifier(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && isIdentifierWord(text.substr(n, 1))) ++n;
    return text.substr(0, n);
}

}  // namespace vexo
