// Build tool: renders one SVG drawing to a PNG, ICO or JPEG file at the drawing's own size.
//   tev_svg_render <in.svg> <out.png|out.ico|out.jpg>
// The format follows the output's suffix, in any case; a JPEG has no alpha, so it is drawn on white.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

static QImage render(QSvgRenderer &svg, QSize size, bool opaque)
{
    QImage image(size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? Qt::white : Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    return image;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <in.svg> <out.png|out.ico>\n", argv[0]);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "%s: not a valid SVG drawing\n", argv[1]);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QSize own = svg.defaultSize();
    if (own.isEmpty()) {
        std::fprintf(stderr, "%s: the drawing has no width and height\n", argv[1]);
        return 1;
    }
    const QString suffix = out.section(QLatin1Char('.'), -1).toLower();
    const QByteArray format = suffix == QLatin1String("ico") ? "ico"
                              : suffix == QLatin1String("jpg") ? "jpg" : "png";
    QImageWriter writer(out, format);
    if (format == "jpg")
        writer.setQuality(95);
    if (!writer.write(render(svg, own, format == "jpg"))) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
