/*
 * Turns the X server's active RandR outputs into per-screen scale factors and publishes them in
 * QT_SCREEN_SCALE_FACTORS, talking to X through xcb directly so it can run before any Qt GUI
 * object exists. queryScreens gathers output names and sizes, scaleFactorFor maps each size to a
 * factor, scaleFactorsText joins them, and applyScreenScaleFactors writes the variable; built
 * without RandR support the list is always empty.
 */
#include "screenscale.h"

#include <QtGlobal>

#include <algorithm>

#ifdef VYRNOS_HAVE_XCB_RANDR
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <cstdlib>
#endif

namespace vyrnos {

double roundToStep(double value, double step)
{
    return qRound(value / step) * step;
}

double scaleFactorFor(int width, int height)
{
    // The tighter of the two axes wins; for 1366x768, 768/1080 and 1366/1920 are both about 0.711,
    // which rounds to 0.75 and passes the bounds unchanged.
    double s = std::min(height / 1080.0, width / 1920.0);
    s = roundToStep(s, 0.25);
    return std::clamp(s, 0.5, 2.5);
}

QString scaleFactorsText(const QVector<ScreenMode>& screens)
{
    QString out;
    for (const ScreenMode& m : screens) {
        if (m.width <= 0 || m.height <= 0)
            continue;
        out += m.name + QLatin1Char('=') + QString::number(scaleFactorFor(m.width, m.height), 'f', 2)
            + QLatin1Char(';');
    }
    // Drops the trailing separator; with no usable screen the text stays empty.
    out.chop(out.endsWith(QLatin1Char(';')) ? 1 : 0);
    return out;
}

QVector<ScreenMode> queryScreens()
{
    QVector<ScreenMode> screens;
#ifdef VYRNOS_HAVE_XCB_RANDR
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Only an X11 session is asked: without DISPLAY, or when Qt is told to use a platform other
    // than xcb, the list stays empty.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || (!platform.isEmpty() && !platform.startsWith("xcb")))
        return screens;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return screens;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        auto* res = xcb_randr_get_screen_resources_current_reply(
            c, xcb_randr_get_screen_resources_current(c, it.data->root), nullptr);
        if (!res)
            continue;
        const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(res);
        const int n = xcb_randr_get_screen_resources_current_outputs_length(res);
        for (int i = 0; i < n; ++i) {
            auto* out = xcb_randr_get_output_info_reply(
                c, xcb_randr_get_output_info(c, outputs[i], res->config_timestamp), nullptr);
            if (!out)
                continue;
            // A connected output that is driven by a CRTC counts as active; the CRTC's width and
            // height are its current mode.
            if (out->crtc != XCB_NONE && out->connection == XCB_RANDR_CONNECTION_CONNECTED) {
                auto* crtc = xcb_randr_get_crtc_info_reply(
                    c, xcb_randr_get_crtc_info(c, out->crtc, res->config_timestamp), nullptr);
                if (crtc) {
                    ScreenMode m;
                    m.name = QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(out)),
                                               xcb_randr_get_output_info_name_length(out));
                    m.width = crtc->width;
                    m.height = crtc->height;
                    if (m.width > 0 && m.height > 0)
                        screens.push_back(m);
                    free(crtc);
                }
            }
            free(out);
        }
        free(res);
    }
    xcb_disconnect(c);
#endif
    return screens;
}

void applyScreenScaleFactors()
{
    // The variable is set even when the text is empty.
    qputenv("QT_SCREEN_SCALE_FACTORS", scaleFactorsText(queryScreens()).toLocal8Bit());
}

}  // namespace vyrnos
