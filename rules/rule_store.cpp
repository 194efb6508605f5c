// Placeholder definitions; replaced when this part of the window is built.
#include "app/sonderi_window.h"


AppRule &SonderiWindow::ruleFor(const QString &name) { return rules[name]; }
void SonderiWindow::applyRuleAction(const QString &, const QString &) {}
void SonderiWindow::onDashboardItemChanged(QTableWidgetItem *) {}
void SonderiWindow::toggleSelectedRowCheck(int) {}
void SonderiWindow::clearAllRules() {}
void SonderiWindow::clearRuleIndicators() {}
