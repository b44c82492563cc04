// Paints the program's pictures into PNG files, and its icon into an ICO file too, in the
// folder given as the only argument.
// Built on demand (`cmake --build build --target pictures`); the files are kept in the repository.
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

const QColor kOutline(0, 0, 0);

QImage transparentImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A loudspeaker facing right with three sound waves, drawn on a 32-unit grid at any size.
QImage programIcon(int side = 32) {
    QImage image = transparentImage(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 32.0, side / 32.0);
    p.setPen(QPen(kOutline, 1.2));

    QLinearGradient magnet(0, 11, 0, 21);
    magnet.setColorAt(0, QColor(110, 110, 120));
    magnet.setColorAt(1, QColor(40, 40, 50));
    p.setBrush(magnet);
    p.drawRoundedRect(QRectF(2.5, 11.5, 7, 9), 1.5, 1.5);

    QLinearGradient cone(0, 4, 0, 28);
    cone.setColorAt(0, QColor(235, 235, 240));
    cone.setColorAt(0.5, QColor(175, 175, 185));
    cone.setColorAt(1, QColor(105, 105, 115));
    p.setBrush(cone);
    QPainterPath path;
    path.moveTo(9.5, 11.5);
    path.lineTo(17.5, 4.5);
    path.lineTo(17.5, 27.5);
    path.lineTo(9.5, 20.5);
    path.closeSubpath();
    p.drawPath(path);

    p.setBrush(Qt::NoBrush);
    const QColor waves[] = {QColor(20, 90, 210), QColor(40, 120, 230), QColor(80, 150, 240)};
    for (int i = 0; i < 3; ++i) {
        const qreal r = 4.5 + 4.2 * i;
        p.setPen(QPen(waves[i], 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(17 - r, 16 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    return image;
}

// A folder opening towards the viewer, a sheet of paper showing inside.
QImage openFolder() {
    QImage image = transparentImage(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor edge(120, 80, 10);
    p.setPen(QPen(edge, 1));

    QPainterPath back;
    back.moveTo(2.5, 7.5);
    back.lineTo(10.5, 7.5);
    back.lineTo(12.5, 9.5);
    back.lineTo(24.5, 9.5);
    back.lineTo(24.5, 26.5);
    back.lineTo(2.5, 26.5);
    back.closeSubpath();
    p.setBrush(QColor(214, 160, 40));
    p.drawPath(back);

    p.setBrush(QColor(255, 255, 250));
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.drawRect(QRectF(6.5, 11.5, 15, 12));
    p.setPen(QPen(QColor(170, 190, 220), 1));
    for (int y = 14; y <= 20; y += 3)
        p.drawLine(QPointF(8.5, y + 0.5), QPointF(19.5, y + 0.5));

    QLinearGradient front(0, 15, 0, 27);
    front.setColorAt(0, QColor(255, 228, 110));
    front.setColorAt(1, QColor(238, 184, 50));
    p.setBrush(front);
    p.setPen(QPen(edge, 1));
    QPainterPath flap;
    flap.moveTo(7.5, 15.5);
    flap.lineTo(30.5, 15.5);
    flap.lineTo(24.5, 26.5);
    flap.lineTo(2.5, 26.5);
    flap.closeSubpath();
    p.drawPath(flap);
    return image;
}

// 10 x 11, 24 bits: a black triangle, 7 pixels at its top narrowing to 1 over four rows, on grey.
QImage downArrow() {
    QImage image(10, 11, QImage::Format_RGB888);
    image.fill(QColor(191, 191, 191));
    for (int row = 0; row < 4; ++row)
        for (int column = 1 + row; column <= 7 - row; ++column)
            image.setPixelColor(column, 4 + row, Qt::black);
    return image;
}

struct Band {
    int from; // first row of the band
    QColor lit;
    QColor shade;
};

// An upright cylinder whose lid spans rows top to top + 4 and whose base ends at row bottom. Its
// side shows bands from top to bottom, each lit on the left and shaded on its right third.
void cylinder(QPainter& p, int left, int width, int top, int bottom, const QColor& lid,
              const QList<Band>& bands) {
    constexpr int kLid = 5;
    constexpr int kHalfLid = kLid / 2; // whole rows
    QPainterPath silhouette;
    silhouette.addRect(left, top + kHalfLid, width, bottom - kHalfLid - top - kHalfLid);
    silhouette.addEllipse(QRectF(left, bottom - kLid, width, kLid));
    silhouette.setFillRule(Qt::WindingFill);

    p.save();
    p.setClipPath(silhouette);
    p.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < bands.size(); ++i) {
        const int from = bands[i].from;
        const int to = i + 1 < bands.size() ? bands[i + 1].from : bottom + 1;
        const int shadeFrom = left + width * 2 / 3;
        p.fillRect(QRect(left, from, shadeFrom - left, to - from), bands[i].lit);
        p.fillRect(QRect(shadeFrom, from, left + width - shadeFrom, to - from), bands[i].shade);
    }
    p.restore();

    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawLine(left, top + kLid / 2, left, bottom - kLid / 2);
    p.drawLine(left + width - 1, top + kLid / 2, left + width - 1, bottom - kLid / 2);
    p.drawArc(QRect(left, bottom - kLid, width - 1, kLid - 1), 180 * 16, 180 * 16);
    p.setBrush(lid);
    p.drawEllipse(QRect(left, top, width - 1, kLid - 1));
}

// Three upright cylinders: silver with dark blue stripes on the left, yellow and red in front,
// dark red behind on the right, over a grey shadow. Sixteen-colour look, no blending.
QImage aboutIcon() {
    QImage image = transparentImage(32);
    QPainter p(&image);
    const QColor silver(192, 192, 192), white(255, 255, 255), grey(128, 128, 128);
    const QColor navy(0, 0, 128), yellow(255, 255, 0), red(255, 0, 0), maroon(128, 0, 0);
    const QColor olive(128, 128, 0);

    p.setPen(Qt::NoPen);
    p.setBrush(grey);
    QPolygon shadow;
    shadow << QPoint(6, 31) << QPoint(25, 31) << QPoint(31, 25) << QPoint(31, 21) << QPoint(22, 21);
    p.drawPolygon(shadow);

    cylinder(p, 18, 12, 1, 22, red, {{0, maroon, QColor(96, 0, 0)}});
    cylinder(p, 2, 11, 4, 26, white,
             {{0, silver, grey},
              {10, navy, navy},
              {12, silver, grey},
              {16, navy, navy},
              {18, silver, grey},
              {22, navy, navy},
              {24, silver, grey}});
    cylinder(p, 10, 12, 11, 30, yellow, {{0, yellow, olive}, {20, red, maroon}});
    return image;
}

// 32 x 32 monochrome pointing hand, the tip of the finger at column 5, row 0.
QImage handCursor() {
    static const char* const rows[] = {
        ".....XX.........",  //
        "....XooX........",  //
        "....XooX........",  //
        "....XooX........",  //
        "....XooX........",  //
        "....XooXXX......",  //
        "....XooXooXXX...",  //
        "....XooXooXooXX..", //
        ".XX.XooXooXooXoX.", //
        "XooXXooooooooXooX", //
        "XoooXoooooooooooX", //
        ".XooooooooooooooX", //
        "..XoooooooooooooX", //
        "..XoooooooooooooX", //
        "...XooooooooooooX", //
        "...XoooooooooooX.", //
        "....XooooooooooX.", //
        "....XoooooooooX..", //
        ".....XooooooooX..", //
        ".....XXXXXXXXXX..", //
    };
    QImage image = transparentImage(32);
    for (int y = 0; y < int(std::size(rows)); ++y)
        for (int x = 0; rows[y][x]; ++x) {
            if (rows[y][x] == 'X')
                image.setPixelColor(x, y, Qt::black);
            else if (rows[y][x] == 'o')
                image.setPixelColor(x, y, Qt::white);
        }
    return image;
}

// A Windows icon file holding the images as PNG data, the largest last, as the executable's
// icon resource takes it.
bool saveIcon(const QList<QImage>& images, const QString& path) {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    QList<QByteArray> pngs;
    for (const QImage& image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return false;
        pngs.append(png);
    }
    out << quint16(0) << quint16(1) << quint16(images.size()); // reserved, type icon, count
    quint32 offset = 6 + 16 * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QImage& image = images.at(i);
        // A side of 256 is written as 0.
        out << quint8(image.width() & 0xff) << quint8(image.height() & 0xff) << quint8(0)
            << quint8(0) << quint16(1) << quint16(32) << quint32(pngs.at(i).size()) << offset;
        offset += quint32(pngs.at(i).size());
    }
    for (const QByteArray& png : pngs)
        out.writeRawData(png.constData(), int(png.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: draw_pictures <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const struct {
        const char* name;
        QImage image;
    } pictures[] = {
        {"open-folder.png", openFolder()},
        {"down-arrow.png", downArrow()},
        {"about.png", aboutIcon()},
        {"hand.png", handCursor()},
    };
    for (const auto& picture : pictures) {
        const QString path = folder.filePath(QString::fromLatin1(picture.name));
        if (!picture.image.save(path)) {
            (void)std::fprintf(stderr, "draw_pictures: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    // The program icon in the sizes of the desktop's icon theme, which the window carries too.
    folder.mkpath(QStringLiteral("icons"));
    QList<QImage> iconImages;
    for (int side : {16, 32, 48, 64, 128, 256}) {
        const QString path = folder.filePath(QStringLiteral("icons/songshift-%1.png").arg(side));
        iconImages.append(programIcon(side));
        if (!iconImages.last().save(path)) {
            (void)std::fprintf(stderr, "draw_pictures: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    // The same for the Windows executable.
    const QString iconPath = folder.filePath(QStringLiteral("songshift.ico"));
    if (!saveIcon(iconImages, iconPath)) {
        (void)std::fprintf(stderr, "draw_pictures: cannot write %s\n", qPrintable(iconPath));
        return 1;
    }
    return 0;
}
