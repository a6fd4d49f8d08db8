// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <deque>

namespace eyetrack {

// The values of one classification window, in the order they came: only ever
// appended to, and emptied as a whole when the window closes.
template<typename T> class History
{
public:
    void append(const T &value) { m_values.push_back(value); }
    void clear() { m_values.clear(); }
    std::size_t size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.empty(); }

    // Number of values equal to value.
    int count(const T &value) const
    {
        int n = 0;
        for (const T &element : m_values) {
            if (element == value)
                ++n;
        }
        return n;
    }

    // The value met most often. Walking from the oldest value, a value replaces
    // the answer only with a strictly greater count, so on a tie the value that
    // first occurred earliest wins. An empty history gives T(0).
    T mostFrequent() const
    {
        T best = static_cast<T>(0);
        int bestCount = 0;
        for (auto it = m_values.begin(); it != m_values.end(); ++it) {
            bool seen = false;
            for (auto before = m_values.begin(); before != it; ++before) {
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

private:
    std::deque<T> m_values;
};

} // namespace eyetrack
