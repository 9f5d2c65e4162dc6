// Checks pictures written by the screenshot tour: each must load and must
// not be blank (one colour, or nearly so). Prints one line per failure;
// exit status 1 when any picture fails.
#include <QCoreApplication>
#include <QImage>
#include <QSet>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        QImage img(QString::fromLocal8Bit(argv[i]));
        if (img.isNull()) {
            std::printf("%s: cannot be read\n", argv[i]);
            ++failures;
            continue;
        }
        // A page shows text, lines and pictures: far more than a handful of
        // colours. Sample on a grid; a blank or single-colour picture fails.
        QSet<QRgb> colours;
        const int stepX = qMax(1, img.width() / 200), stepY = qMax(1, img.height() / 200);
        for (int y = 0; y < img.height(); y += stepY)
            for (int x = 0; x < img.width(); x += stepX)
                colours.insert(img.pixel(x, y));
        if (colours.size() < 4) {
            std::printf("%s: blank (%d colours)\n", argv[i], int(colours.size()));
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
