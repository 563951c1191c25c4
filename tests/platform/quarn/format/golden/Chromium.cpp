/*
 * Draws a fixed-size widget on a canvas: a fill or frame picked by style kind, then one value per
 * cell, then a shadow or flat call.
 */
#include "widget.h"
#include <vector>
namespace ui {
namespace detail {
int clamp(int v, int lo, int hi) {
  if (v < lo) return lo;
  if (v > hi)
    return hi;
  return v;
}
}  // namespace detail
class Widget : public Base {
 public:
  Widget(int w, int h) : w_(w), h_(h) {}
  int area() const { return w_ * h_; }
  void draw(Canvas& canvas, const Style* style) override;
 private:
  int w_;
  int h_;
};
void Widget::draw(Canvas& canvas, const Style* style) {
  switch (style->kind) {
    case Kind::Plain:
      canvas.fill(w_, h_);
      break;
    case Kind::Framed: {
      canvas.frame(w_, h_, style->border);
      break;
    }
    // Other kinds get no fill or frame, but the steps below still run.
    default:
      break;
  }
  for (int i = 0; i < h_; ++i) {
    // The row index goes first; row 20, column 15 gives 300, capped to 255.
    for (int j = 0; j < w_; ++j) canvas.put(i, j, detail::clamp(i * j, 0, 255));
  }
  if (style->shadow) {
    canvas.shadow();
  } else {
    canvas.flat();
  }
  std::vector<int> sizes = {w_,     h_,     w_ * h_, w_ + h_, w_ - h_, w_ / 2,
                            h_ / 2, w_ % 3, h_ % 3,  w_ << 1, h_ >> 1};
}
}  // namespace ui
