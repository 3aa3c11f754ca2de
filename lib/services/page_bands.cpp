#include "services/page_bands.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace papyrion {

namespace {

// A pixel darker than this is ink.
constexpr int inkLevel = 160;

// How much ink a row or a column of this many pixels may hold and still count as blank: the
// specks of a scan.
int speckAllowance(int pixels)
{
    return pixels / 500;
}

// The first and the last index of profile (ink counts of rows or columns) holding more ink than
// allowance; first > last when none does.
std::pair<int, int> inkSpan(const std::vector<int> &profile, int allowance)
{
    const auto inked = [allowance](int ink) { return ink > allowance; };
    const auto first = std::find_if(profile.cbegin(), profile.cend(), inked);
    const auto last = std::find_if(profile.crbegin(), profile.crend(), inked);
    return {int(first - profile.cbegin()), int(profile.crend() - last) - 1};
}

struct Gap
{
    int first; // the first blank row
    int last; // the last blank row
    int middle() const { return (first + last) / 2; }
};

// The runs of blank rows between rows top and bottom (with ink), at least minimum rows tall.
std::vector<Gap> blankGaps(
    const std::vector<int> &rowInk, int top, int bottom, int allowance, int minimum)
{
    std::vector<Gap> gaps;
    for (int row = top; row <= bottom;) {
        if (rowInk[row] > allowance) {
            ++row;
            continue;
        }
        const int first = row;
        while (row <= bottom && rowInk[row] <= allowance)
            ++row;
        if (row - first >= minimum)
            gaps.push_back({first, row - 1});
    }
    return gaps;
}

// Whether the run of rows with ink that ends next to row from (going by step, -1 up or 1 down) is
// a line of text across the page: at least four times as wide as it is tall. Letters of a line
// set downwards are about as wide as tall, and a cut between them would split words.
bool besideLine(
    const QImage &grey, const std::vector<int> &rowInk, int allowance, int from, int step)
{
    const int width = grey.width();
    int left = width;
    int right = -1;
    int rows = 0;
    for (int y = from; y >= 0 && y < grey.height() && rowInk[y] > allowance; y += step) {
        const uchar *line = grey.constScanLine(y);
        int x = 0;
        while (x < left && line[x] >= inkLevel)
            ++x;
        left = std::min(left, x);
        x = width - 1;
        while (x > right && line[x] >= inkLevel)
            --x;
        right = std::max(right, x);
        ++rows;
    }
    return rows > 0 && right - left + 1 >= 4 * rows;
}

// Whether the ink of rows first to last stands in columns: a blank strip at least a fortieth of
// the width wide down all those rows, with ink on both sides of it.
bool inColumns(const QImage &grey, int first, int last)
{
    const int width = grey.width();
    std::vector<int> columnInk(width, 0);
    for (int y = first; y <= last; ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < width; ++x)
            columnInk[x] += line[x] < inkLevel ? 1 : 0;
    }
    const int allowance = speckAllowance(last - first + 1);
    const auto [left, right] = inkSpan(columnInk, allowance);
    const int widest = std::max(1, width / 40);
    int run = 0;
    for (int column = left; column <= right; ++column) {
        run = columnInk[column] <= allowance ? run + 1 : 0;
        if (run >= widest)
            return true;
    }
    return false;
}

} // namespace

QList<int> bandCuts(const QImage &image, int bands)
{
    if (bands < 2 || image.isNull())
        return {};
    const QImage grey = image.format() == QImage::Format_Grayscale8
        ? image
        : image.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    std::vector<int> rowInk(height, 0);
    for (int y = 0; y < height; ++y) {
        const uchar *line = grey.constScanLine(y);
        rowInk[y] = int(std::count_if(line, line + width, [](uchar v) { return v < inkLevel; }));
    }
    const int allowance = speckAllowance(width);
    const auto [top, bottom] = inkSpan(rowInk, allowance);
    if (top >= bottom)
        return {};
    // Gaps of three blank rows at least (thinner ones may run through the tips of letters)
    // between lines across the page.
    std::vector<Gap> gaps = blankGaps(rowInk, top, bottom, allowance, 3);
    std::erase_if(gaps, [&](const Gap &gap) {
        return !besideLine(grey, rowInk, allowance, gap.first - 1, -1)
            || !besideLine(grey, rowInk, allowance, gap.last + 1, 1);
    });
    if (gaps.empty())
        return {};
    // Bands of text in equal parts; a cut further than an eighth of the page from its point
    // would leave one band doing most of the reading. Around each cut, as far, the lines must
    // not stand in columns.
    const int reach = height / 8;
    QList<int> cuts;
    for (int band = 1; band < bands; ++band) {
        const int target = top + (bottom - top) * band / bands;
        const int cut
            = std::min_element(gaps.cbegin(), gaps.cend(), [target](const Gap &a, const Gap &b) {
                  return std::abs(a.middle() - target) < std::abs(b.middle() - target);
              })->middle();
        if (std::abs(cut - target) > reach || (!cuts.isEmpty() && cut <= cuts.last()))
            continue;
        if (inColumns(grey, std::max(top, cut - reach), std::min(bottom, cut + reach)))
            return {};
        cuts.append(cut);
    }
    return cuts;
}

} // namespace papyrion
