#pragma once

#include <QByteArray>

// What the program run with the test switch on does once its loop runs (scenario
// "alternative"): it reports the window and its home tab, opens a function tab on the page
// named by TEV_TEST_PAGE, sends page messages from that page's view (one for the companion, one
// "config" request), reports every process message that goes to a renderer, and once the
// companion's reply has reached the page it answers the quit question with Yes.
void installAlternativeWindowScenario(const QByteArray &scenario);
