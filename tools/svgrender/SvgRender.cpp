// Build tool: renders one SVG drawing to a PNG or ICO file at the drawing's own size.
//   tev_svg_render <in.svg> <out.png|out.ico>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

static QImage render(QSvgRenderer &svg, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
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
    const QByteArray format = out.endsWith(QLatin1String(".ico")) ? "ico" : "png";
    QImageWriter writer(out, format);
    if (!writer.write(render(svg, own))) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
