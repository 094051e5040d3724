#pragma once
// Captions shown whole: the labels, check boxes, radio buttons, push buttons, group box titles
// and tabs of a dialog each fit the place the dialog gives them, in the face it uses. And a
// picture of a dialog for a person to look at, written when ORNEL_SCREENSHOT_DIR names a folder.

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTabBar>

namespace ornel::test {

// The names (with their captions) of the visible captioned widgets below root that are cut.
inline QStringList ClippedCaptions(const QWidget* root) {
    QStringList clipped;
    const auto name = [](const QWidget* w, const QString& text) {
        return QStringLiteral("%1 \"%2\"").arg(w->metaObject()->className(), text);
    };
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty() || label->wordWrap())
            continue;
        const QSize need = label->sizeHint();
        if (need.width() > label->width() || need.height() > label->height())
            clipped << name(label, label->text());
    }
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty())
            continue;
        if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) {
            if (button->sizeHint().width() > button->width())
                clipped << name(button, button->text());
        } else if (qobject_cast<const QPushButton*>(button)) {
            QString text = button->text();
            text.remove('&');
            if (button->fontMetrics().horizontalAdvance(text) + 8 > button->width())
                clipped << name(button, button->text());
        }
    }
    for (const QGroupBox* group : root->findChildren<QGroupBox*>()) {
        if (!group->isVisibleTo(root) || group->title().isEmpty())
            continue;
        QString text = group->title();
        text.remove('&');
        if (group->fontMetrics().horizontalAdvance(text) + 16 > group->width())
            clipped << name(group, group->title());
    }
    // A tab bar narrower than its tabs want squeezes them, eliding their texts; one wider
    // than the dialog is cut at its edge; a tab needs a pixel of border and one of air on
    // either side of its text.
    for (const QTabBar* tabs : root->findChildren<QTabBar*>()) {
        if (!tabs->isVisibleTo(root))
            continue;
        const bool squeezed = tabs->sizeHint().width() > tabs->width();
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect tab(tabs->mapTo(root, tabs->tabRect(i).topLeft()), tabs->tabRect(i).size());
            QString text = tabs->tabText(i);
            text.remove('&');
            const bool tight = tabs->fontMetrics().horizontalAdvance(text) + 4 > tab.width();
            if (squeezed || tight || !root->rect().contains(tab))
                clipped << name(tabs, tabs->tabText(i));
        }
    }
    return clipped;
}

// Writes a picture of widget as <ORNEL_SCREENSHOT_DIR>/<name>.png when that is set.
inline void KeepPicture(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("ORNEL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        widget.grab().save(QDir(dir).filePath(name + ".png"));
}

} // namespace ornel::test
