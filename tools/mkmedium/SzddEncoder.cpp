/*
 * Produces the SZDD compressed form. SzddEncode writes the 14-byte header (magic, mode 'A', the
 * character the name's underscore replaces, and the little-endian length), then LZSS items.
 * Matching runs over a history buffer of 4096 spaces followed by the data, so the decoder's
 * preloaded spaces can be matched like earlier output. MatchFinder keeps hash chains of three-byte
 * prefixes, and a position becomes findable only after it is passed to Insert. ItemWriter packs
 * the chosen literals and references into groups of eight, each group behind one flag byte.
 */
#include "SzddEncoder.h"

#include <cstring>

namespace {

constexpr uint8_t SZDD_MAGIC[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr size_t WINDOW_MASK = SZDD_WINDOW_BYTES - 1;
// The decoder's first write position in its window; the bytes before it are spaces.
constexpr size_t FIRST_WINDOW_POSITION = SZDD_WINDOW_BYTES - 16;
// Farthest back a match may start. One short of the window: that slot is being replaced.
constexpr size_t MAX_DISTANCE = SZDD_WINDOW_BYTES - 1;
// 8192 chain heads. MAX_CHAIN caps how many candidates one search tries, trading compression for
// speed.
constexpr int HASH_BITS = 13;
constexpr size_t HASH_SIZE = size_t(1) << HASH_BITS;
constexpr int MAX_CHAIN = 256;
constexpr int32_t NO_POSITION = -1;

struct Match {
    size_t length;
    size_t start; // index into the history buffer
};

// Finds matches over history = SZDD_WINDOW_BYTES spaces followed by the data, so the
// decoder's initial spaces can be referred to like any earlier output.
class MatchFinder {
  public:
    // end is the history size. head_ holds the newest position for each hash, and previous_ links
    // each position to the next older one, indexed by position modulo the window, so only the last
    // 4096 positions stay linked.
    MatchFinder(const uint8_t* history, size_t end)
        : history_(history), end_(end), head_(HASH_SIZE, NO_POSITION),
          previous_(SZDD_WINDOW_BYTES, NO_POSITION) {}

    void Insert(size_t position) {
        // Positions with fewer than three bytes left are never hashed, so Hash never reads past
        // end.
        if (position + SZDD_MIN_MATCH > end_)
            return;
        size_t hash = Hash(position);
        previous_[position & WINDOW_MASK] = head_[hash];
        head_[hash] = static_cast<int32_t>(position);
    }

    Match Find(size_t position) const {
        Match best = {0, 0};
        if (position + SZDD_MIN_MATCH > end_)
            return best;
        size_t limit = end_ - position;
        if (limit > SZDD_MAX_MATCH)
            limit = SZDD_MAX_MATCH;
        const uint8_t* here = history_ + position;
        int32_t candidate = head_[Hash(position)];
        // Walks candidates from newest to oldest. The walk stops at a candidate out of reach,
        // after 256 tries, at a match that reaches the limit, or at a stale link.
        for (int chain = 0; candidate != NO_POSITION && chain < MAX_CHAIN; ++chain) {
            size_t start = static_cast<size_t>(candidate);
            if (start >= position || position - start > MAX_DISTANCE)
                break;
            const uint8_t* there = history_ + start;
            // Quick reject: a candidate that differs at the first byte, or at the byte just past
            // the current best length, cannot beat the current best.
            if (there[best.length] == here[best.length] && there[0] == here[0]) {
                size_t length = 0;
                while (length < limit && there[length] == here[length])
                    ++length;
                if (length > best.length) {
                    best.length = length;
                    best.start = start;
                    if (length == limit)
                        break;
                }
            }
            int32_t next = previous_[start & WINDOW_MASK];
            // Links must point strictly backwards. A link at or after the candidate means the slot
            // now belongs to a position 4096 later, so the rest of the chain is stale.
            if (next >= candidate)
                break; // that slot was reused by a newer position
            candidate = next;
        }
        // The reference stores length minus 3 in four bits, so usable lengths run from 3 to 18;
        // anything shorter is reported as no match.
        if (best.length < SZDD_MIN_MATCH)
            best.length = 0;
        return best;
    }

  private:
    size_t Hash(size_t position) const {
        const uint8_t* p = history_ + position;
        uint32_t value = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        // Multiplicative hash of the next three bytes; the top HASH_BITS bits of the 32-bit
        // product index head_.
        return (value * 2654435761u) >> (32 - HASH_BITS);
    }

    const uint8_t* history_;
    size_t end_;
    std::vector<int32_t> head_;
    std::vector<int32_t> previous_;
};

class ItemWriter {
  public:
    explicit ItemWriter(std::vector<uint8_t>* out) : out_(out) {}
    // A set flag bit marks a literal and a clear bit marks a reference; bit n belongs to the n-th
    // item after the flag byte.
    void Literal(uint8_t byte) {
        Open();
        (*out_)[flagsAt_] |= uint8_t(1u << count_);
        out_->push_back(byte);
        ++count_;
    }
    // Writes two bytes. The first holds the low eight bits of the window position. The second
    // holds bits 8 to 11 of the position in its high nibble and the length minus 3 in its low
    // nibble. Position 0x123 with length 5 gives 0x23, 0x12.
    void Reference(size_t windowPosition, size_t length) {
        Open();
        out_->push_back(uint8_t(windowPosition & 0xFF));
        out_->push_back(uint8_t(((windowPosition >> 4) & 0xF0) | (length - SZDD_MIN_MATCH)));
        ++count_;
    }

  private:
    // Starts a new zeroed flag byte before the first item and after every eighth, and records
    // where it sits so that the following items can set their bits.
    void Open() {
        if (count_ == 8 || !opened_) {
            flagsAt_ = out_->size();
            out_->push_back(0);
            count_ = 0;
            opened_ = true;
        }
    }
    std::vector<uint8_t>* out_;
    size_t flagsAt_ = 0;
    int count_ = 0;
    bool opened_ = false;
};

} // namespace

bool SzddEncode(const uint8_t* data, size_t size, char lastChar, std::vector<uint8_t>* out) {
    uint64_t length = size;
    // The header's length field is 32 bits. The check comes before anything is appended, so out is
    // unchanged when the data is refused.
    if (length >> 32)
        return false;
    out->insert(out->end(), SZDD_MAGIC, SZDD_MAGIC + sizeof(SZDD_MAGIC));
    out->push_back('A');
    out->push_back(uint8_t(lastChar));
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(length >> (8 * i)));
    // An empty file is encoded as the header alone.
    if (size == 0)
        return true;

    std::vector<uint8_t> history(SZDD_WINDOW_BYTES + size);
    memset(history.data(), ' ', SZDD_WINDOW_BYTES);
    memcpy(history.data() + SZDD_WINDOW_BYTES, data, size);
    size_t end = history.size();
    MatchFinder finder(history.data(), end);
    // Only the spaces the decoder's window can still hold when the data starts.
    for (size_t p = SZDD_WINDOW_BYTES - MAX_DISTANCE; p < SZDD_WINDOW_BYTES; ++p)
        finder.Insert(p);

    ItemWriter writer(out);
    // position indexes history, and the data's first byte is at SZDD_WINDOW_BYTES. match always
    // holds the best match at position. It is found before position is inserted, so a position can
    // never match itself.
    size_t position = SZDD_WINDOW_BYTES;
    Match match = finder.Find(position);
    while (position < end) {
        finder.Insert(position);
        if (match.length == 0) {
            writer.Literal(history[position]);
            ++position;
            match = finder.Find(position);
            continue;
        }
        // Lazy step: a longer match one byte on is worth a literal now.
        Match next = finder.Find(position + 1);
        // Example: a 4-byte match here but a 9-byte one at the next byte. This byte goes out as a
        // literal, and the 9-byte match is taken on the next pass.
        if (next.length > match.length) {
            writer.Literal(history[position]);
            ++position;
            match = next;
            continue;
        }
        // Maps a history index to a decoder window position. Data byte 0 (history index 4096)
        // lands at 4080, and a preloaded space at index s lands at (4080 + s) mod 4096, which is
        // where the decoder keeps its spaces.
        size_t windowPosition = (FIRST_WINDOW_POSITION + match.start) & WINDOW_MASK;
        writer.Reference(windowPosition, match.length);
        // Every position the match covers is inserted, so that later matches can start inside this
        // one.
        for (size_t i = 1; i < match.length; ++i)
            finder.Insert(position + i);
        position += match.length;
        match = finder.Find(position);
    }
    return true;
}
