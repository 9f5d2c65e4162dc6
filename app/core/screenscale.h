// Per-screen scale factors, computed from the screens the X server reports
// before any Qt GUI object exists, and published as QT_SCREEN_SCALE_FACTORS.
#pragma once

#include <QString>
#include <QVector>

namespace vyrnos {

struct ScreenMode
{
    QString name;
    int width = 0;
    int height = 0;
};

// The value brought to the nearest multiple of step (halfway goes up).
double roundToStep(double value, double step);

// Scale factor of one screen: the smaller of height/1080 and width/1920, in
// steps of 0.25, bounded to 0.5..2.5.
double scaleFactorFor(int width, int height);

// "name=1.25;other=1.00" for the given screens.
QString scaleFactorsText(const QVector<ScreenMode>& screens);

// The active outputs of the X server named by DISPLAY; empty without one.
QVector<ScreenMode> queryScreens();

// Sets QT_SCREEN_SCALE_FACTORS from queryScreens().
void applyScreenScaleFactors();

}  // namespace vyrnos
