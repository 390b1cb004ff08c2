// Draws the graphical module's images and the two resource lists that bundle
// them: four states of each toolbar button, the help window's three icons,
// the message boxes' four icons and the two logos. Shapes only (no text), so no window system is needed. Each
// image is drawn twice, at its size and at twice its size ("@2x"), so that it
// stays sharp on a screen that doubles every pixel.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One look of a toolbar button. An invalid face colour means the button's own colour is used.
struct State {
  const char *name;
  QColor face;
  QColor edge;
  QColor glyph;
  bool ring;     // a highlight ring around the face
  double shift;  // pressed faces sink a little
};

struct Button {
  const char *name;
  QColor colour;
  std::function<void(QPainter &)> glyph;  // drawn in a 64 x 64 box
};

// A seven-point block arrow. The up shape is the down shape mirrored about y = 32, so the tip at
// 50 becomes 14.
void arrow(QPainter &p, bool up) {
  QPolygonF shape;
  if (up) {
    shape << QPointF(32, 14) << QPointF(48, 32) << QPointF(38, 32) << QPointF(38, 50)
          << QPointF(26, 50) << QPointF(26, 32) << QPointF(16, 32);
  } else {
    shape << QPointF(32, 50) << QPointF(48, 32) << QPointF(38, 32) << QPointF(38, 14)
          << QPointF(26, 14) << QPointF(26, 32) << QPointF(16, 32);
  }
  p.drawPolygon(shape);
}

// The pen takes the brush colour that button_image set to the state's glyph colour.
void cross(QPainter &p) {
  QPen pen(p.brush().color(), 8, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(QPointF(21, 21), QPointF(43, 43));
  p.drawLine(QPointF(43, 21), QPointF(21, 43));
}

// Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The arc
// starts at the top and runs 270 degrees round, leaving the upper-right quarter open. The head
// sits at the top and points right. The brush is cleared first so the arc is not filled as a pie,
// then set to the pen colour to fill the head.
void circle_arrow(QPainter &p) {
  QPen pen(p.brush().color(), 6, Qt::SolidLine, Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(18, 18, 28, 28), 90 * 16, 270 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(pen.color());
  QPolygonF head;
  head << QPointF(32, 12) << QPointF(42, 21) << QPointF(32, 28);
  p.drawPolygon(head);
}

// Gives a grey halfway between the colour's grey level and 200. The install green (40, 160, 60)
// has grey level 103, so it becomes (151, 151, 151).
QColor greyed(const QColor &c) {
  const int g = qGray(c.rgb());
  return QColor((g + 200) / 2, (g + 200) / 2, (g + 200) / 2);
}

// An empty image of w x h drawing units at the given scale.
QImage canvas(int w, int h, int scale) {
  QImage img(w * scale, h * scale, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  return img;
}

QImage button_image(const Button &b, const State &s, int scale) {
  QImage img = canvas(64, 64, scale);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Scaling before the translation keeps every coordinate in 64-unit space. A pressed shift of 2
  // therefore moves 4 pixels at scale 2.
  p.scale(scale, scale);
  p.translate(s.shift, s.shift);
  if (s.ring) {
    p.setPen(QPen(QColor(255, 200, 40), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 2, 58, 58));
  }
  p.setPen(QPen(s.edge, 2));
  p.setBrush(s.face.isValid() ? s.face : b.colour);
  p.drawEllipse(QRectF(6, 6, 50, 50));
  p.setPen(Qt::NoPen);
  // The glyph drawers fill with this brush, and cross and circle_arrow take their pen colour from
  // it.
  p.setBrush(s.glyph);
  b.glyph(p);
  return img;
}

bool save(const QImage &img, const QString &path) {
  if (img.save(path, "PNG")) return true;
  std::fprintf(stderr, "draw_images: cannot write %s\n", qPrintable(path));
  return false;
}

// The name of the double-size image beside `name` ("x.png" -> "x@2x.png").
QString doubled(const QString &name) { return name.chopped(4) + "@2x.png"; }

// Saves both sizes of one image below dir and lists both names in files.
bool save_both(const std::function<QImage(int)> &draw, const QString &dir, const QString &name,
               std::vector<QString> &files) {
  // The double-size image is still drawn and saved when the first save fails, because the call
  // comes before && ok. Both names are listed whether or not the saves succeed.
  bool ok = save(draw(1), dir + "/" + name);
  ok = save(draw(2), dir + "/" + doubled(name)) && ok;
  files.push_back(name);
  files.push_back(doubled(name));
  return ok;
}

// A logo of the given size: a rounded badge with a stylised K of bars.
QImage logo(int w, int h, int scale) {
  QImage img = canvas(w, h, scale);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale, scale);
  QLinearGradient grad(0, 0, w, h);
  grad.setColorAt(0, QColor(20, 70, 140));
  grad.setColorAt(1, QColor(40, 140, 200));
  p.setBrush(grad);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(2, 2, w - 4, h - 4), h / 6.0, h / 6.0);
  p.setBrush(Qt::white);
  const double u = h / 10.0;
  p.drawRect(QRectF(w * 0.3, 2 * u, u * 1.4, 6 * u));
  QPolygonF upper, lower;
  upper << QPointF(w * 0.3 + u * 1.4, 5 * u) << QPointF(w * 0.3 + 4.6 * u, 2 * u)
        << QPointF(w * 0.3 + 6.4 * u, 2 * u) << QPointF(w * 0.3 + 2.2 * u, 5.6 * u);
  lower << QPointF(w * 0.3 + 2.2 * u, 4.6 * u) << QPointF(w * 0.3 + 6.4 * u, 8 * u)
        << QPointF(w * 0.3 + 4.6 * u, 8 * u) << QPointF(w * 0.3 + 1.4 * u, 5.4 * u);
  p.drawPolygon(upper);
  p.drawPolygon(lower);
  return img;
}

QImage nav_icon(int kind, int scale) {
  QImage img = canvas(32, 32, scale);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale, scale);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(50, 110, 180));
  QPolygonF shape;
  // Kind 0 is back, 1 is forward, and any other value is home. Forward is back mirrored about x =
  // 16.
  if (kind == 0) {  // back
    shape << QPointF(4, 16) << QPointF(16, 4) << QPointF(16, 11) << QPointF(28, 11)
          << QPointF(28, 21) << QPointF(16, 21) << QPointF(16, 28);
  } else if (kind == 1) {  // forward
    shape << QPointF(28, 16) << QPointF(16, 4) << QPointF(16, 11) << QPointF(4, 11)
          << QPointF(4, 21) << QPointF(16, 21) << QPointF(16, 28);
  } else {  // home
    shape << QPointF(16, 3) << QPointF(29, 15) << QPointF(25, 15) << QPointF(25, 29)
          << QPointF(7, 29) << QPointF(7, 15) << QPointF(3, 15);
  }
  p.drawPolygon(shape);
  return img;
}

// The message boxes' icons, 32 x 32: a disc or a sign with its mark.
QImage box_icon(int kind, int scale) {
  QImage img = canvas(32, 32, scale);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale, scale);
  // Indexed by kind, so kind must be 0 to 3. Information and question share the same blue.
  const QColor colours[] = {QColor(40, 110, 200), QColor(40, 110, 200), QColor(235, 170, 20),
                            QColor(200, 40, 40)};
  p.setPen(QPen(colours[kind].darker(140), 1.5));
  p.setBrush(colours[kind]);
  if (kind == 2) {  // warning: a triangle
    QPolygonF sign;
    sign << QPointF(16, 2) << QPointF(30, 29) << QPointF(2, 29);
    p.drawPolygon(sign);
  } else {
    p.drawEllipse(QRectF(2, 2, 28, 28));
  }
  // The warning triangle gets a dark mark and the others a white one. Round caps make each
  // drawPoint a round dot 3.5 units across.
  p.setPen(QPen(kind == 2 ? QColor(40, 40, 40) : Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
  if (kind == 0) {  // information: i
    p.drawPoint(QPointF(16, 9.5));
    p.drawLine(QPointF(16, 14), QPointF(16, 23));
  } else if (kind == 1) {  // question: ?
    QPainterPath hook;
    hook.moveTo(11.5, 12);
    hook.cubicTo(11.5, 6.5, 20.5, 6.5, 20.5, 12);
    hook.cubicTo(20.5, 15.5, 16, 15.5, 16, 19);
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    p.drawPoint(QPointF(16, 24));
  } else if (kind == 2) {  // warning: !
    p.drawLine(QPointF(16, 11), QPointF(16, 19));
    p.drawPoint(QPointF(16, 24));
  } else {  // critical: a cross
    p.drawLine(QPointF(11, 11), QPointF(21, 21));
    p.drawLine(QPointF(21, 11), QPointF(11, 21));
  }
  return img;
}

// Writes a Qt resource list that names each file as given, relative to the list's own directory,
// under the given prefix. The result reflects only the stream status.
bool write_list(const QString &path, const QString &prefix, const std::vector<QString> &files) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QTextStream out(&f);
  out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"" << prefix << "\">\n";
  for (const QString &file : files) out << "  <file>" << file << "</file>\n";
  out << "</qresource>\n</RCC>\n";
  return out.status() == QTextStream::Ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_images OUTPUT_DIR\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  // Creates the output directory together with its branding subdirectory.
  if (!QDir().mkpath(dir + "/branding")) return 1;

  const std::vector<Button> buttons = {
      {"install", QColor(40, 160, 60), [](QPainter &p) { arrow(p, false); }},
      {"reinstall", QColor(40, 110, 200), circle_arrow},
      {"uninstall", QColor(200, 50, 40), cross},
      {"upgrade", QColor(230, 150, 20), [](QPainter &p) { arrow(p, true); }},
  };
  std::vector<QString> app_files;
  bool ok = true;
  // Four buttons in four states give 16 names such as "install_mouseout.png", 32 files with the
  // @2x sizes.
  for (const Button &b : buttons) {
    const std::vector<State> states = {
        {"disabled", greyed(b.colour), QColor(170, 170, 170), QColor(235, 235, 235), false, 0},
        {"mouseout", QColor(), b.colour.darker(140), Qt::white, false, 0},
        {"mouseover", b.colour.lighter(130), b.colour.darker(120), Qt::white, true, 0},
        {"pressed", b.colour.darker(150), QColor(30, 30, 30), QColor(220, 220, 220), true, 2},
    };
    for (const State &s : states) {
      const QString name = QString("%1_%2.png").arg(b.name, s.name);
      // A failed save does not stop the run. It only makes the exit code 1 once everything else
      // has been tried.
      ok = save_both([&](int scale) { return button_image(b, s, scale); }, dir, name, app_files) &&
           ok;
    }
  }
  const char *nav[] = {"back.png", "forward.png", "home.png"};
  for (int i = 0; i < 3; ++i)
    ok = save_both([i](int scale) { return nav_icon(i, scale); }, dir, nav[i], app_files) && ok;
  const char *boxes[] = {"box_information.png", "box_question.png", "box_warning.png",
                         "box_critical.png"};
  for (int i = 0; i < 4; ++i)
    ok = save_both([i](int scale) { return box_icon(i, scale); }, dir, boxes[i], app_files) && ok;
  std::vector<QString> branding_files;
  // The branding names keep their "branding/" part. With prefix "/", they appear as resources such
  // as ":/branding/logo-146x100.png".
  ok = save_both([](int scale) { return logo(146, 100, scale); }, dir, "branding/logo-146x100.png",
                 branding_files) && ok;
  ok = save_both([](int scale) { return logo(190, 130, scale); }, dir, "branding/logo-190x130.png",
                 branding_files) && ok;
  // The application list ends with 46 names: 32 button images, 6 navigation icons and 8 box icons.
  ok = write_list(dir + "/app_images.qrc", "/", app_files) && ok;
  ok = write_list(dir + "/branding_images.qrc", "/", branding_files) && ok;
  return ok ? 0 : 1;
}
