#pragma once

#include <deque>

// A deque that is only appended to and cleared as a whole, with the two
// queries the classification windows need.
template<typename T> class extdeque : public std::deque<T>
{
public:
    virtual ~extdeque() = default;

    // Number of elements equal to value.
    int count(const T &value) const
    {
        int n = 0;
        for (const T &element : *this) {
            if (element == value)
                ++n;
        }
        return n;
    }

    // The value met most often. Walking from the oldest element, a value
    // replaces the answer only with a strictly greater count, so on a tie the
    // value that first occurred earliest wins. An empty deque gives T(0).
    T most_frequent() const
    {
        T best = static_cast<T>(0);
        int bestCount = 0;
        for (auto it = this->begin(); it != this->end(); ++it) {
            bool seen = false;
            for (auto before = this->begin(); before != it; ++before) {
                if (*before == *it) {
                    seen = true;
                    break;
                }
            }
            if (seen)
                continue;
            const int n = count(*it);
            if (n > bestCount) {
                bestCount = n;
                best = *it;
            }
        }
        return best;
    }
};
