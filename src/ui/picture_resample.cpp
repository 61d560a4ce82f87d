/*
 * Scales a picture by averaging areas. The two axes are independent, so the cells and weights are
 * worked out once for each target column and row. The main loop multiplies a row weight by a
 * column weight to get the area of a source pixel, sums the four channels with it and divides by
 * the total area.
 */
#include "ui/picture_resample.h"

#include <algorithm>
#include <cmath>

namespace palisade {

namespace {

// The source cells that target cell `index` covers, with the length covered
// of each, in source units.
struct Coverage {
  int first = 0;
  std::vector<double> weights;
};

// Shrinking 3 cells to 2, index 0 covers 0 to 1.5 and gets first = 0 with weights 1 and 0.5; index
// 1 covers 1.5 to 3 and gets first = 1 with weights 0.5 and 1.
Coverage coverage(int index, int sourceSize, int targetSize) {
  const double scale = static_cast<double>(sourceSize) / targetSize;
  const double from = index * scale, to = (index + 1) * scale;
  Coverage result;
  result.first = static_cast<int>(std::floor(from));
  // A cell that the range merely touches is left out: an end of 2.0 gives last = 1. The minimum
  // keeps a rounding error from reaching past the source.
  int last = std::min(sourceSize - 1, static_cast<int>(std::ceil(to)) - 1);
  for (int cell = result.first; cell <= last; ++cell) {
    double covered = std::min<double>(cell + 1, to) - std::max<double>(cell, from);
    result.weights.push_back(covered > 0 ? covered : 0);
  }
  return result;
}

}  // namespace

std::vector<uint32_t> resampleByAreaAverage(const std::vector<uint32_t>& source, int sourceWidth, int sourceHeight,
                                            int targetWidth, int targetHeight) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return {};
  if (source.size() < static_cast<size_t>(sourceWidth) * static_cast<size_t>(sourceHeight)) return {};
  std::vector<Coverage> columns, rows;
  for (int x = 0; x < targetWidth; ++x) columns.push_back(coverage(x, sourceWidth, targetWidth));
  for (int y = 0; y < targetHeight; ++y) rows.push_back(coverage(y, sourceHeight, targetHeight));

  std::vector<uint32_t> target(static_cast<size_t>(targetWidth) * static_cast<size_t>(targetHeight));
  for (int y = 0; y < targetHeight; ++y) {
    for (int x = 0; x < targetWidth; ++x) {
      double sums[4] = {0, 0, 0, 0};
      double area = 0;
      for (size_t j = 0; j < rows[y].weights.size(); ++j) {
        const size_t sourceRow = static_cast<size_t>(rows[y].first + static_cast<int>(j)) * sourceWidth;
        for (size_t i = 0; i < columns[x].weights.size(); ++i) {
          const double weight = rows[y].weights[j] * columns[x].weights[i];
          const uint32_t pixel = source[sourceRow + static_cast<size_t>(columns[x].first) + i];
          for (int channel = 0; channel < 4; ++channel) sums[channel] += weight * ((pixel >> (8 * channel)) & 0xFF);
          area += weight;
        }
      }
      uint32_t pixel = 0;
      for (int channel = 0; channel < 4; ++channel) {
        // Dividing by the area actually summed cancels small rounding errors in the weights.
        double value = area > 0 ? sums[channel] / area : 0;
        pixel |= static_cast<uint32_t>(std::clamp(std::lround(value), 0L, 255L)) << (8 * channel);
      }
      target[static_cast<size_t>(y) * targetWidth + x] = pixel;
    }
  }
  return target;
}

}  // namespace palisade
