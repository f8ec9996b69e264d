// Renders the program's icon at the sizes of the hicolor theme: quorvane-icons ICON.svg OUTPUT_DIR SIZE...
// writes OUTPUT_DIR/SIZExSIZE/apps/quorvane.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 4) {
        QTextStream(stderr) << "usage: quorvane-icons ICON.svg OUTPUT_DIR SIZE...\n";
        return 2;
    }
    // The SVG is parsed once here, and the same renderer draws every requested size.
    QSvgRenderer renderer(arguments[1]);
    if (!renderer.isValid()) {
        QTextStream(stderr) << "not an SVG picture: " << arguments[1] << '\n';
        return 1;
    }
    for (const QString &sizeText : arguments.mid(3)) {
        // Text that is not a number becomes 0, since QString::toInt returns 0 when it cannot
        // convert.
        const int size = sizeText.toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A newly built QImage holds uninitialised pixels, so it is cleared first; otherwise the
        // icon's transparent areas would show garbage.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // With no target rectangle, the renderer scales the whole SVG to fill the image, so each
        // size is a full rescale and not a crop.
        renderer.render(&painter);
        // Painting is ended before the image is saved, so the file gets the finished drawing.
        painter.end();
        // For example, OUTPUT_DIR "out" with size 48 gives the folder "out/48x48/apps".
        const QString folder = arguments[2] + QStringLiteral("/%1x%1/apps").arg(size);
        // The result of mkpath is not checked; a folder that could not be made shows up as the
        // save below failing.
        QDir().mkpath(folder);
        // QImage chooses the PNG format from the ".png" suffix.
        if (!image.save(folder + QStringLiteral("/quorvane.png"))) {
            QTextStream(stderr) << "cannot write " << folder << '\n';
            return 1;
        }
    }
    return 0;
}
