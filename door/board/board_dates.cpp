// The date text of a post header.
#include "door/board/board.h"

namespace {

constexpr std::string_view short_months[12] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                               "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
constexpr std::string_view full_months[12] = {"January ", "Febuary ", "March ",     "April ",   "May ",     "June ",
                                              "July ",    "August ",  "September ", "October ", "November ", "December "};

// Month 1-12 from the two month digits, 0 for none. The second digit
// decides; the first only tells 01/02 from 11/12 and 10 from a lone 0.
int month_of(char first, char second) {
    switch (second) {
    case '0': return first == '1' ? 10 : 0;
    case '1': return first == '0' ? 1 : first == '1' ? 11 : 0;
    case '2': return first == '0' ? 2 : first == '1' ? 12 : 0;
    default: return second >= '3' && second <= '9' ? second - '0' : 0;
    }
}

}  // namespace

std::string board_date_text(std::string_view stored, DateStyle style) {
    if (style != DATE_SHORT && style != DATE_FULL) return std::string(stored);
    // Positions past the end of a short date read as its end.
    auto at = [&](std::size_t i) { return i < stored.size() ? stored[i] : '\0'; };
    std::string text;
    if (const int month = month_of(at(0), at(1)); month != 0) {
        text = (style == DATE_FULL ? full_months : short_months)[month - 1];
    }
    if (at(3) != '0' && at(3) != '\0') text += at(3);
    if (at(4) != '\0') text += at(4);
    return text;
}
