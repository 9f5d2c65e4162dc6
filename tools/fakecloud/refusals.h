// What the fake cloud's account and room services say when the screenshot
// tour shows their words with markup: names of teams and groups, and a
// refusal of each request the login and room pages show the words of.
#pragma once

#include <QString>

namespace fake {
class Cloud;

// Team and group names hold markup and pictures naming `markup`; the first
// login with a code, the first account login, the first provision code and
// the first room creation are refused with such words as the reason and as
// the code. What follows is answered as usual, so the pages go on.
void serveMarkupRefusals(Cloud& cloud, const QString& markup);

}  // namespace fake
