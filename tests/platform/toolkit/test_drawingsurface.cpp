#include "platform/toolkit/controls.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/picturebox.h"
#include "platform/toolkit/units.h"

#include <QFontMetricsF>
#include <QRandomGenerator>
#include <QTest>
#include <functional>
#include <limits>
#include <memory>

using platform::LineShape;
using platform::PictureBox;

namespace {

const QColor kWhite(255, 255, 255);

// The bounding box of the pixels that differ from white, as "x,y wxh", or "nothing".
QString drawnBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != kWhite)
                box |= QRect(x, y, 1, 1);
    return box.isEmpty() ? QStringLiteral("nothing")
                         : QStringLiteral("%1,%2 %3x%4")
                               .arg(box.x())
                               .arg(box.y())
                               .arg(box.width())
                               .arg(box.height());
}

// A window holding a picture box of 20 x 10 inner pixels at 96 dpi, white, in pixel scale.
struct Surface {
    Surface() {
        box.setBounds(0, 0, platform::pixelsToTwips(24), platform::pixelsToTwips(14));
        box.setBackColor(kWhite);
    }
    platform::Window window{QStringLiteral("w")};
    PictureBox box{window, QStringLiteral("box")};
};

// The font of the graph strips: whole pixels, no shaping.
QFont stripFont(bool wholePixels, bool shaped = false) {
    QFont font = platform::cyrillicFont(QStringLiteral("DejaVu Sans"), 8);
    int strategy = shaped ? 0 : QFont::PreferNoShaping;
    if (wholePixels)
        strategy |= QFont::NoAntialias;
    font.setStyleStrategy(QFont::StyleStrategy(strategy));
    return font;
}

// A picture box of 400 x 20 inner pixels, white, in pixel scale, with a font of the graph strips.
struct TextSurface {
    explicit TextSurface(const QFont& font) {
        box.setBounds(0, 0, platform::pixelsToTwips(404), platform::pixelsToTwips(24));
        box.setBackColor(kWhite);
        box.setScaleMode(platform::kScalePixels);
        box.setFont(font);
    }
    QFontMetricsF metrics(const QImage& image) const { return QFontMetricsF(box.font(), &image); }
    platform::Window window{QStringLiteral("w")};
    PictureBox box{window, QStringLiteral("box")};
};

// A picture as a graph tick or a program draws it: text and filled boxes in order.
struct Step {
    enum Kind { Text, Bar, NotXorBar, Line } kind;
    QPoint at; // text: top left; others: the second point, from `from`
    QString text;
    QColor colour{0, 0, 0};
    QPoint from{0, 0};
};
using Picture = std::vector<Step>;

void draw(PictureBox& box, const Picture& picture) {
    for (const Step& step : picture) {
        if (step.kind == Step::Text) {
            box.setForeColor(step.colour);
            box.setCurrentX(float(step.at.x()));
            box.setCurrentY(float(step.at.y()));
            box.print({step.text}, platform::PrintEnd::StayOnLine);
            continue;
        }
        if (step.kind == Step::Line) {
            box.setDrawMode(platform::kDrawModeCopyPen);
            box.line(float(step.from.x()), float(step.from.y()), float(step.at.x()),
                     float(step.at.y()), step.colour, LineShape::Line);
            continue;
        }
        box.setDrawMode(step.kind == Step::NotXorBar ? platform::kDrawModeNotXorPen
                                                     : platform::kDrawModeCopyPen);
        box.line(float(step.from.x()), float(step.from.y()), float(step.at.x()), float(step.at.y()),
                 step.colour, LineShape::FilledBox);
    }
}

// The picture drawn on a fresh strip, where nothing was drawn before.
QImage drawnAfresh(const Picture& picture) {
    TextSurface fresh(stripFont(true));
    draw(fresh.box, picture);
    return fresh.box.image();
}

// A picture owed to a surface, as a graph tick owes it: a clear, a caption, a bar, a line, in the
// surface's scale, pen and colours at the time it is drawn. It counts how often it is drawn.
struct CountedPicture final : platform::OwedPicture {
    void draw(platform::DrawingSurface& surface) override {
        ++draws;
        surface.cls();
        surface.setCurrentX(3);
        surface.print({QStringLiteral("ab"), 7});
        surface.line(0, 0, 8, 6, QColor(44, 16, 201), LineShape::FilledBox);
        surface.line(0, 9, 17, 2, QColor(202, 38, 38));
    }
    int draws = 0;
};

using SurfaceStep = std::function<void(PictureBox&)>;

} // namespace

Q_DECLARE_METATYPE(SurfaceStep)

class TestDrawingSurface : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { platform::setLogicalDpiOverride(96); }
    void cleanupTestCase() { platform::setLogicalDpiOverride(0); }
    void numericItemsPrintWithBlanks_data();
    void numericItemsPrintWithBlanks();
    void textIsAsWideAsQtMeasuresIt_data();
    void textIsAsWideAsQtMeasuresIt();
    void everyCaptionOfARunIsAsWideAsQtMeasuresIt();
    void userScale();
    void boxes_data();
    void boxes();
    void notXorPenTwiceRestores();
    void clsLeavesNothing_data();
    void clsLeavesNothing();
    void pictureSurvivesRepaintsUnderACoveringControl();
    void picturesOfARandomRunDrawnAgain_data();
    void picturesOfARandomRunDrawnAgain();
    void anOwedPictureIsDrawnBeforeItIsNeeded_data();
    void anOwedPictureIsDrawnBeforeItIsNeeded();
    void aLaterOwedPictureReplacesAnEarlierOne();
    void anOwedPictureAndItsSurfaceGoInEitherOrder();
};

void TestDrawingSurface::numericItemsPrintWithBlanks_data() {
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("printed");
    QTest::newRow("positive") << qint64(7) << "подсчет  7 ";
    QTest::newRow("zero") << qint64(0) << "подсчет  0 ";
    QTest::newRow("negative") << qint64(-7) << "подсчет -7 ";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max()
                             << "подсчет  9223372036854775807 ";
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min()
                              << "подсчет -9223372036854775808 ";
}

void TestDrawingSurface::numericItemsPrintWithBlanks() {
    QFETCH(qint64, number);
    QFETCH(QString, printed);
    Surface s;
    s.box.setCurrentX(0);
    s.box.print({QStringLiteral("подсчет "), number}, platform::PrintEnd::StayOnLine);
    QCOMPARE(s.box.currentX(), s.box.textWidth(printed));
    // The same pixels as the text itself, on a strip wide enough for the largest number.
    TextSurface asItems(stripFont(true));
    TextSurface asText(stripFont(true));
    asItems.box.print({QStringLiteral("подсчет "), number});
    asText.box.print({printed});
    QCOMPARE(asItems.box.image(), asText.box.image());
    // A finished line goes back to the left edge, one line lower.
    s.box.print({QStringLiteral("x")});
    QCOMPARE(s.box.currentX(), 0.f);
    QCOMPARE(s.box.currentY(), s.box.textHeight(QStringLiteral("7")));
    s.box.cls();
    QCOMPARE(s.box.currentY(), 0.f);
    QCOMPARE(drawnBox(s.box.image()), QStringLiteral("nothing"));
}

void TestDrawingSurface::textIsAsWideAsQtMeasuresIt_data() {
    QTest::addColumn<bool>("shaped");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("points");
    for (const bool shaped : {false, true}) {
        const auto row = [shaped](const char* name) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                QString::fromLatin1(name),
                shaped ? QStringLiteral("shaped") : QStringLiteral("not shaped"))));
        };
        *row("caption and counter") << shaped << "осталось  99999 " << 8.0;
        *row("negative counter") << shaped << "скопировано -7 " << 8.0;
        *row("kerned pairs") << shaped << "AVAWaTo Ty LT" << 8.0;
        *row("ligatures") << shaped << "ffi fl office" << 8.0;
        *row("right to left") << shaped << "abc שלום 12" << 8.0;
        *row("combining accent") << shaped << "Ре\u0301жим" << 8.0;
        *row("tab") << shaped << "a\tb" << 8.0;
        *row("large letters") << shaped << "ЖжW Щ" << 20.0;
    }
}

// Widths summed from the characters' own advances are Qt's widths, and what Qt measures itself
// is left to it.
void TestDrawingSurface::textIsAsWideAsQtMeasuresIt() {
    QFETCH(bool, shaped);
    QFETCH(QString, text);
    QFETCH(qreal, points);
    QFont font = stripFont(true, shaped);
    font.setPointSizeF(points);
    TextSurface s(font);
    const qreal qt = s.metrics(s.box.image()).horizontalAdvance(text);
    QCOMPARE(s.box.textWidth(text), float(qt));
    QCOMPARE(s.box.textWidth(text + "\n" + text.left(2)), float(qt));
    s.box.setCurrentX(3);
    s.box.print({text}, platform::PrintEnd::StayOnLine);
    QCOMPARE(s.box.currentX(), float(3 + qt));
}

// A run measures a new caption with a new number on every tick.
void TestDrawingSurface::everyCaptionOfARunIsAsWideAsQtMeasuresIt() {
    TextSurface s(stripFont(true));
    const QFontMetricsF metrics = s.metrics(s.box.image());
    QStringList differing;
    for (int counter = -3; counter <= 30000; ++counter) {
        for (const QString& caption : {QStringLiteral("подсчет "), QStringLiteral("осталось "),
                                       QStringLiteral("скопировано ")}) {
            const QString measured = caption + QString::number(counter);
            if (s.box.textWidth(measured) != float(metrics.horizontalAdvance(measured)))
                differing << measured;
        }
    }
    QCOMPARE(differing, QStringList());
}

void TestDrawingSurface::userScale() {
    Surface s;
    QCOMPARE(s.box.scaleWidth(), platform::pixelsToTwips(20));
    QVERIFY(s.box.setScaleWidth(4));
    QCOMPARE(s.box.scaleWidth(), 4.f);
    QCOMPARE(s.box.scaleHeight(), platform::pixelsToTwips(10)); // still twips
    QCOMPARE(s.box.scaleMode(), platform::kScaleUser);
    const float inUnits = s.box.textWidth(QStringLiteral("ab"));
    QVERIFY(!s.box.setScaleWidth(0));
    QCOMPARE(s.box.scaleWidth(), 4.f);
    QVERIFY(s.box.setScaleMode(platform::kScalePixels));
    QCOMPARE(s.box.scaleWidth(), 20.f);
    QCOMPARE(s.box.scaleHeight(), 10.f);
    // Four units across 20 pixels: a unit is 5 pixels.
    QCOMPARE(inUnits * 5, s.box.textWidth(QStringLiteral("ab")));
    QVERIFY(s.box.setScaleHeight(5));
    QCOMPARE(s.box.scaleWidth(), 20.f);
    QCOMPARE(s.box.scaleHeight(), 5.f);
    // A user scale keeps its units over a new size: a unit across is then 10 pixels, down still
    // 2, and a bar drawn after the change spans them.
    QVERIFY(s.box.setScaleWidth(4));
    s.box.setBounds(0, 0, platform::pixelsToTwips(44), platform::pixelsToTwips(14));
    QCOMPARE(s.box.scaleWidth(), 4.f);
    QCOMPARE(s.box.scaleHeight(), 5.f);
    QCOMPARE(inUnits, s.box.textWidth(QStringLiteral("ab")) * 2);
    s.box.line(0, 1, 2, 3, QColor(0, 0, 0), LineShape::FilledBox);
    QCOMPARE(drawnBox(s.box.image()), QStringLiteral("0,2 20x4"));
}

void TestDrawingSurface::boxes_data() {
    QTest::addColumn<QRectF>("corners"); // first point, then second point
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("drawn");
    const int filled = int(LineShape::FilledBox), outline = int(LineShape::Box);
    QTest::newRow("filled, down and right")
        << QRectF(QPointF(0, 0), QPointF(5, 3)) << filled << 0 << 1 << "0,0 5x3";
    QTest::newRow("filled, up and left")
        << QRectF(QPointF(5, 3), QPointF(0, 0)) << filled << 0 << 1 << "1,1 5x3";
    QTest::newRow("zero width") << QRectF(QPointF(0, 0), QPointF(0, 8)) << filled << 0 << 1
                                << "nothing";
    // A figure starts at the first pixel its first point reaches and stops short of the second's.
    QTest::newRow("filled, between pixels")
        << QRectF(QPointF(0.4, 0.6), QPointF(5.5, 2.2)) << filled << 0 << 1 << "1,1 5x2";
    QTest::newRow("filled, between pixels, up and left")
        << QRectF(QPointF(5.5, 2.2), QPointF(0.4, 0.6)) << filled << 0 << 1 << "1,1 5x2";
    QTest::newRow("filled, within rounding noise of whole pixels")
        << QRectF(QPointF(0.99995, 1.00003), QPointF(4.00004, 2.99996)) << filled << 0 << 1
        << "1,1 3x2";
    QTest::newRow("filled, within rounding noise, up and left")
        << QRectF(QPointF(4.00004, 2.99996), QPointF(0.99995, 1.00003)) << filled << 0 << 1
        << "2,2 3x2";
    QTest::newRow("filled, just beyond the noise")
        << QRectF(QPointF(1.0003, 0.9997), QPointF(3.9997, 2.0003)) << filled << 0 << 1
        << "2,1 2x2";
    QTest::newRow("filled, from left of and above the picture")
        << QRectF(QPointF(-1.5, -0.3), QPointF(3.5, 2.5)) << filled << 0 << 1 << "0,0 4x3";
    QTest::newRow("filled, half pixels up and left")
        << QRectF(QPointF(3.5, 2.5), QPointF(-0.5, 0.5)) << filled << 0 << 1 << "0,1 4x2";
    QTest::newRow("beyond the right edge")
        << QRectF(QPointF(0, 2), QPointF(5000, 1)) << filled << 6 << 2 << "0,2 20x1";
    QTest::newRow("outline, inside pen")
        << QRectF(QPointF(2, 2), QPointF(8, 8)) << outline << 6 << 2 << "2,2 6x6";
    QTest::newRow("outline, solid pen straddles")
        << QRectF(QPointF(2, 2), QPointF(8, 8)) << outline << 0 << 2 << "1,1 8x8";
}

void TestDrawingSurface::boxes() {
    QFETCH(QRectF, corners);
    QFETCH(int, shape);
    QFETCH(int, style);
    QFETCH(int, width);
    QFETCH(QString, drawn);
    Surface s;
    s.box.setScaleMode(platform::kScalePixels);
    QVERIFY(s.box.setDrawStyle(style));
    QVERIFY(s.box.setDrawWidth(width));
    s.box.line(corners.left(), corners.top(), corners.right(), corners.bottom(), Qt::blue,
               LineShape(shape));
    QCOMPARE(drawnBox(s.box.image()), drawn);
    if (shape == int(LineShape::Box) && style == platform::kDrawStyleInsideSolid)
        QCOMPARE(s.box.image().pixelColor(4, 4), kWhite); // hollow inside the 2-pixel pen
}

void TestDrawingSurface::clsLeavesNothing_data() {
    QTest::addColumn<QString>("drawing");
    for (const char* drawing : {"text", "text in shades of grey", "line", "box", "filled box",
                                "not-xor box", "text beyond the edges", "after a resize"})
        QTest::newRow(drawing) << QString::fromLatin1(drawing);
}

void TestDrawingSurface::clsLeavesNothing() {
    QFETCH(QString, drawing);
    TextSurface s(stripFont(true));
    const QSize size = s.box.image().size();
    if (drawing == "text") {
        s.box.setCurrentX(50);
        s.box.print({QStringLiteral("осталось "), 123});
    } else if (drawing == "text in shades of grey") {
        s.box.setFont(stripFont(false));
        s.box.print({QStringLiteral("fi AV")});
    } else if (drawing == "line") {
        s.box.line(0, 19, 399, 0, Qt::blue);
    } else if (drawing == "box") {
        s.box.line(10, 2, 300, 17, Qt::blue, LineShape::Box);
    } else if (drawing == "filled box") {
        s.box.line(10, 2, 300, 17, Qt::blue, LineShape::FilledBox);
    } else if (drawing == "not-xor box") {
        s.box.print({QStringLiteral("подсчет "), 7});
        QVERIFY(s.box.setDrawMode(platform::kDrawModeNotXorPen));
        s.box.line(0, 0, 390, 18, QColor(44, 16, 201), LineShape::FilledBox);
    } else if (drawing == "text beyond the edges") {
        s.box.setCurrentX(380);
        s.box.setCurrentY(12);
        s.box.print({QStringLiteral("скопировано 99999")});
    } else if (drawing == "after a resize") {
        s.box.line(0, 0, 400, 20, Qt::blue, LineShape::FilledBox);
        s.box.resize(size + QSize(10, 0));
    }
    QVERIFY(drawnBox(s.box.image()) != QStringLiteral("nothing"));
    s.box.cls();
    QCOMPARE(drawnBox(s.box.image()), QStringLiteral("nothing"));
    // A new background colour reaches every pixel, drawn on or not.
    s.box.line(0, 0, 5, 5, Qt::blue, LineShape::FilledBox);
    s.box.setBackColor(QColor(1, 2, 3));
    QImage expected(s.box.image().size(), QImage::Format_RGB32);
    expected.fill(QColor(1, 2, 3));
    QCOMPARE(s.box.image().convertToFormat(QImage::Format_RGB32), expected);
}

void TestDrawingSurface::notXorPenTwiceRestores() {
    Surface s;
    s.box.setScaleMode(platform::kScalePixels);
    s.box.print({QStringLiteral("Ж")});
    const QImage before = s.box.image();
    QVERIFY(s.box.setDrawMode(platform::kDrawModeNotXorPen));
    s.box.line(0, 0, 20, 10, QColor(44, 16, 201), LineShape::FilledBox);
    QCOMPARE(s.box.image().pixelColor(19, 9), QColor(44, 16, 201));
    QVERIFY(s.box.image() != before);
    // NOT(pen XOR NOT(pen XOR screen)) is the screen again.
    s.box.line(0, 0, 20, 10, QColor(44, 16, 201), LineShape::FilledBox);
    QCOMPARE(s.box.image(), before);
    QVERIFY(!s.box.setDrawMode(7));
    QCOMPARE(s.box.drawMode(), platform::kDrawModeNotXorPen);
}

void TestDrawingSurface::pictureSurvivesRepaintsUnderACoveringControl() {
    Surface s;
    platform::TextBox cover(s.box, QStringLiteral("cover"));
    cover.setBounds(0, 0, s.box.width(), s.box.height());
    s.box.setScaleMode(platform::kScalePixels);
    s.box.line(0, 0, 10, 10, Qt::red, LineShape::FilledBox);
    const QImage drawn = s.box.image();
    s.window.show();
    s.box.widget()->repaint();
    cover.setVisible(false);
    const QImage shown = s.box.widget()->grab(s.box.imageRect()).toImage();
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), drawn);
    cover.setVisible(true);
    s.box.widget()->repaint();
    QCOMPARE(s.box.image(), drawn);
}

void TestDrawingSurface::picturesOfARandomRunDrawnAgain_data() {
    QTest::addColumn<int>("lookEvery");
    QTest::newRow("looked at after every tick") << 1;
    // As on the screen, where a frame shows the last of many ticks.
    QTest::newRow("looked at after every seventh tick") << 7;
}

// Ticks of two captions on one strip, as the counting and remaining graphs share it, with bars
// of every length; now and then a picture is drawn over without a clear, or with a line, or with
// more drawings than are kept until the picture is painted.
void TestDrawingSurface::picturesOfARandomRunDrawnAgain() {
    QFETCH(int, lookEvery);
    QRandomGenerator random(20261222);
    TextSurface s(stripFont(true));
    Picture last;
    QStringList differing;
    for (int tick = 0; tick < 400; ++tick) {
        const QString caption =
            random.bounded(2) ? QStringLiteral("осталось ") : QStringLiteral("подсчет ");
        const int counter = random.bounded(12000);
        const QString printed = caption + platform::PrintItem(counter).text().toString();
        const int x = 200 - int(s.box.textWidth(printed) / 2);
        Picture picture = {
            Step{Step::Text, QPoint(x, 2), printed},
            Step{Step::NotXorBar, QPoint(random.bounded(401), 14), {}, QColor(44, 16, 201)}};
        const int odd = random.bounded(40);
        if (odd == 0) {
            // Drawn over what is there, without a clear.
            draw(s.box, picture);
            Picture both = last;
            both.insert(both.end(), picture.begin(), picture.end());
            last = both;
        } else if (odd == 1) {
            s.box.cls();
            picture.push_back(Step{Step::Line,
                                   QPoint(random.bounded(400), 19),
                                   {},
                                   QColor(202, 38, 38),
                                   QPoint(random.bounded(400), 0)});
            draw(s.box, picture);
            last = picture;
        } else if (odd == 2) {
            // More drawings than a picture keeps.
            s.box.cls();
            for (int i = 0; i < 70; ++i)
                picture.push_back(Step{Step::Text, QPoint(i * 5, 10), QStringLiteral("%1").arg(i)});
            draw(s.box, picture);
            last = picture;
        } else {
            s.box.cls();
            draw(s.box, picture);
            last = picture;
        }
        s.box.refresh();
        if (tick % lookEvery == lookEvery - 1 && s.box.image() != drawnAfresh(last))
            differing << QStringLiteral("tick %1: %2").arg(tick).arg(printed);
    }
    QCOMPARE(differing, QStringList());
}

void TestDrawingSurface::anOwedPictureIsDrawnBeforeItIsNeeded_data() {
    QTest::addColumn<SurfaceStep>("step");
    const auto row = [](const char* name, const SurfaceStep& step) { QTest::newRow(name) << step; };
    row("its picture is read", [](PictureBox&) {});
    row("a user scale across", [](PictureBox& box) { box.setScaleWidth(4); });
    row("a user scale down", [](PictureBox& box) { box.setScaleHeight(3); });
    row("twips", [](PictureBox& box) { box.setScaleMode(platform::kScaleTwips); });
    row("a new size", [](PictureBox& box) {
        box.setBounds(0, 0, platform::pixelsToTwips(34), platform::pixelsToTwips(18));
    });
    row("a new font", [](PictureBox& box) { box.setFont(stripFont(true)); });
    row("a fore colour", [](PictureBox& box) { box.setForeColor(QColor(0, 128, 0)); });
    row("a back colour", [](PictureBox& box) { box.setBackColor(QColor(200, 200, 200)); });
    row("a pen width", [](PictureBox& box) { box.setDrawWidth(3); });
    row("the not-xor pen", [](PictureBox& box) { box.setDrawMode(platform::kDrawModeNotXorPen); });
    row("the inside pen", [](PictureBox& box) {
        box.setDrawStyle(platform::kDrawStyleInsideSolid);
        box.setDrawWidth(2);
    });
    row("a drawing position", [](PictureBox& box) {
        box.setCurrentX(1);
        box.setCurrentY(box.currentY() + 1);
    });
    row("a print over it", [](PictureBox& box) { box.print({QStringLiteral("c")}); });
    row("a box over it",
        [](PictureBox& box) { box.line(2, 2, 9, 7, QColor(0, 0, 0), LineShape::Box); });
    row("a clear", [](PictureBox& box) { box.cls(); });
}

// The picture owed is drawn as it would have been at once: before the surface changes how it
// draws, is drawn on or read, and only once.
void TestDrawingSurface::anOwedPictureIsDrawnBeforeItIsNeeded() {
    QFETCH(SurfaceStep, step);
    Surface owing;
    Surface eager;
    for (Surface* s : {&owing, &eager})
        s->box.setScaleMode(platform::kScalePixels);
    CountedPicture owed;
    CountedPicture drawn;
    owing.box.owe(owed);
    drawn.draw(eager.box);
    for (Surface* s : {&owing, &eager}) {
        step(s->box);
        // What the step changed shows in what is drawn after it.
        s->box.print({QStringLiteral("d")}, platform::PrintEnd::StayOnLine);
        s->box.line(1, 1, 5, 8, QColor(0, 0, 255), LineShape::FilledBox);
    }
    QCOMPARE(owed.draws, 1);
    QCOMPARE(owing.box.currentX(), eager.box.currentX());
    QCOMPARE(owing.box.currentY(), eager.box.currentY());
    QCOMPARE(owing.box.image(), eager.box.image());
    QCOMPARE(owed.draws, 1);
}

void TestDrawingSurface::aLaterOwedPictureReplacesAnEarlierOne() {
    Surface s;
    s.box.setScaleMode(platform::kScalePixels);
    CountedPicture first;
    CountedPicture second;
    s.box.owe(first);
    s.box.owe(second);
    s.box.owe(second); // owed again before it was drawn: still drawn once
    const QImage shown = s.box.image();
    QCOMPARE(first.draws, 0);
    QCOMPARE(second.draws, 1);
    Surface eager;
    eager.box.setScaleMode(platform::kScalePixels);
    second.draw(eager.box);
    QCOMPARE(shown, eager.box.image());
    // Owed to a second surface, a picture still owed to the first is drawn there first.
    Surface other;
    other.box.setScaleMode(platform::kScalePixels);
    s.box.owe(first);
    other.box.owe(first);
    QCOMPARE(first.draws, 1);
    QCOMPARE(s.box.image(), eager.box.image());
    QCOMPARE(other.box.image(), eager.box.image());
    QCOMPARE(first.draws, 2);
}

void TestDrawingSurface::anOwedPictureAndItsSurfaceGoInEitherOrder() {
    {
        auto picture = std::make_unique<CountedPicture>();
        Surface s;
        s.box.owe(*picture);
        picture.reset(); // never drawn, and the surface no longer owes it
        s.box.cls();
        QCOMPARE(drawnBox(s.box.image()), QStringLiteral("nothing"));
    }
    CountedPicture picture;
    {
        Surface s;
        s.box.owe(picture);
    }
    QCOMPARE(picture.draws, 0);
    // Owed to a new surface, it is drawn there.
    Surface again;
    again.box.owe(picture);
    again.box.image();
    QCOMPARE(picture.draws, 1);
}

QTEST_MAIN(TestDrawingSurface)
#include "test_drawingsurface.moc"
