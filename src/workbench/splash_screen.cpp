/*
 * Draws a splash picture from the build text and closes it after kShowMilliseconds or at the first
 * key press or mouse click, whichever comes first.
 */
#include "workbench/splash_screen.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace tarvo {
namespace {

QPixmap Picture(const QString& buildText) {
  // A fixed 420 by 240 picture; the build text gets a 400 by 40 box at the top left and is clipped
  // outside it.
  QPixmap p(420, 240);
  p.fill(QColor(0x1F, 0x3A, 0x5F));
  QPainter painter(&p);
  QFont build(QStringLiteral("Times New Roman"), 18, QFont::Bold);
  painter.setFont(build);
  painter.setPen(Qt::white);
  painter.drawText(QRect(10, 8, 400, 40), Qt::AlignLeft | Qt::AlignTop, buildText);
  QFont name(QStringLiteral("Sans Serif"), 36, QFont::Bold);
  painter.setFont(name);
  painter.drawText(QRect(0, 80, 420, 80), Qt::AlignCenter, QStringLiteral("Tarvo"));
  QFont line(QStringLiteral("Sans Serif"), 10);
  painter.setFont(line);
  painter.drawText(QRect(0, 170, 420, 30), Qt::AlignCenter, QStringLiteral("Transaction switching workbench"));
  return p;
}

}  // namespace

SplashScreen::SplashScreen(const QString& buildText) : QSplashScreen(Picture(buildText)), buildText_(buildText) {
  setObjectName(QStringLiteral("splash"));
  // The timer is tied to this widget, so it is dropped if the splash is destroyed before it fires.
  QTimer::singleShot(kShowMilliseconds, this, &QWidget::close);
}

void SplashScreen::keyPressEvent(QKeyEvent*) { close(); }
void SplashScreen::mousePressEvent(QMouseEvent*) { close(); }

}  // namespace tarvo
