/*
 * Lays out the row at the top of a page for the page builders, as a layout with no widget of its
 * own.
 */
#include "ui/page_header.h"

#include "ui/named_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QHBoxLayout *makePageHeader(const QString &title, const QString &subtitle, QFrame *badge) {
    auto *header = new QHBoxLayout;
    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    titleBlock->addWidget(namedWidget<QLabel>(title, QStringLiteral("title")));
    titleBlock->addWidget(namedWidget<QLabel>(subtitle, QStringLiteral("subtitle")));
    header->addLayout(titleBlock);
    header->addStretch();
    // A null badge leaves the right side empty.
    if (badge)
        header->addWidget(badge);
    return header;
}
