#pragma once
// The group box of a dialog template, drawn here.

#include <QString>
#include <QWidget>


// A group box: a frame whose top line runs through the middle of its title. It is only drawn:
// it has no children, takes no focus and lets clicks through to the controls inside it.
class GroupBoxControl final : public QWidget {
public:
    GroupBoxControl(const QString& title, QWidget* parent);

    const QString& Title() const { return m_title; }
    void SetTitle(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kTextGap = 2;
    QString m_title;
};
