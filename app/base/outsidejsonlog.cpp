/*
 * Checks outside JSON against the outsidejson limits before any parser reads it. The byte form
 * takes an empty reason from outsidejson::problem as acceptance; the text form first refuses by
 * character count, since UTF-8 needs at least one byte per UTF-16 unit, then converts and defers
 * to the byte form.
 */
#include "outsidejsonlog.h"

#include "logtext.h"
#include "outsidejson/outsidejson.h"

#include <QDebug>

namespace vyrnos {

bool acceptOutsideJson(const QByteArray& utf8, const char* source)
{
    const std::string why = outsidejson::problem(utf8.constData(), std::size_t(utf8.size()));
    if (why.empty())
        return true;
    // The reason goes through outsideValue, so a long one is cut.
    qWarning().noquote() << "JSON from" << source << "refused:" << outsideValue(why);
    return false;
}

bool acceptOutsideJson(const QString& text, const char* source)
{
    // A text that cannot fit in bytes is refused without converting it.
    if (std::size_t(text.size()) > outsidejson::kMaxBytes) {
        qWarning().noquote() << "JSON from" << source << "refused: it is" << text.size() << "characters long, more than"
                             << outsidejson::kMaxBytes;
        return false;
    }
    return acceptOutsideJson(text.toUtf8(), source);
}

}  // namespace vyrnos
