#include "services/page_bands.h"

#include <algorithm>
#include <cstdlib>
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

struct Gap
{
    int first; // the first blank row
    int last; // the last blank row
    int middle() const { return (first + last) / 2; }
};

// The runs of blank rows between rows top and bottom (with ink), at least minimum rows tall.
std::vector<Gap> blankGaps(const std::vector<int> &rowInk, int top, int bottom, int allowance,
    int minimum)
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
bool besideLine(const QImage &grey, const std::vector<int> &rowInk, int allowance, int from,
    int step)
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
    int left = 0;
    while (left < width && columnInk[left] <= allowance)
        ++left;
    int right = width - 1;
    while (right > left && columnInk[right] <= allowance)
        --right;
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
    int top = 0;
    while (top < height && rowInk[top] <= allowance)
        ++top;
    int bottom = height - 1;
    while (bottom > top && rowInk[bottom] <= allowance)
        --bottom;
    if (top >= bottom)
        return {};
    // Three blank rows at least: thinner gaps may run through the tips of letters.
    const std::vector<Gap> gaps = blankGaps(rowInk, top, bottom, allowance, 3);
    // Bands of text in equal parts; a cut further than an eighth of the page from its point
    // would leave one band doing most of the reading. Around each cut, the lines must not stand
    // in columns.
    QList<int> cuts;
    for (int band = 1; band < bands; ++band) {
        const int target = top + (bottom - top) * band / bands;
        const Gap *nearest = nullptr;
        for (const Gap &gap : gaps) {
            const bool closer = !nearest
                || std::abs(gap.middle() - target) < std::abs(nearest->middle() - target);
            if (closer && besideLine(grey, rowInk, allowance, gap.first - 1, -1)
                && besideLine(grey, rowInk, allowance, gap.last + 1, 1))
                nearest = &gap;
        }
        if (!nearest)
            break;
        const int cut = nearest->middle();
        if (std::abs(cut - target) > height / 8 || (!cuts.isEmpty() && cut <= cuts.last()))
            continue;
        const int reach = height / 8;
        if (inColumns(grey, std::max(top, cut - reach), std::min(bottom, cut + reach)))
            return {};
        cuts.append(cut);
    }
    return cuts;
}

} // namespace papyrion
