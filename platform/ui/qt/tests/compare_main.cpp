// Compares two PNGs: equal sizes, and at most 0.1 % of the pixels differing
// by more than 2 in some channel.
#include <QtGui/QImage>
#include <cstdio>
#include <cstdlib>

// Exit codes: 0 for a match, 1 for a difference, 2 when no comparison was possible.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ui_qt_compare <actual.png> <expected.png>\n");
    return 2;
  }
  QImage a(QString::fromLocal8Bit(argv[1])), b(QString::fromLocal8Bit(argv[2]));
  if (a.isNull() || b.isNull()) {
    std::fprintf(stderr, "could not read the images\n");
    return 2;
  }
  // A common format lets the channels be compared whatever format each PNG was loaded in.
  a = a.convertToFormat(QImage::Format_ARGB32);
  b = b.convertToFormat(QImage::Format_ARGB32);
  if (a.size() != b.size()) {
    std::fprintf(stderr, "sizes differ: %dx%d vs %dx%d\n", a.width(), a.height(), b.width(), b.height());
    return 1;
  }
  long long off = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 || std::abs(qBlue(p) - qBlue(q)) > 2 ||
          std::abs(qAlpha(p) - qAlpha(q)) > 2)
        ++off;
    }
  // Integer division: 300 x 200 pixels allow 60000 / 1000 = 60 differing ones, while an image
  // under 1000 pixels allows none. The product is computed in 64 bits to avoid overflow.
  long long allowed = static_cast<long long>(a.width()) * a.height() / 1000;
  std::printf("%lld pixels differ (%lld allowed)\n", off, allowed);
  return off <= allowed ? 0 : 1;
}
