#pragma once

class QApplication;

// The program's dark look: Fusion with a dark palette. Applied before any
// window or message box exists, so start-up messages are dark too.
void applyDarkStyle(QApplication &app);
