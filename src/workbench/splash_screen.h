// The splash window shown while the workbench starts: the product name and
// the build text, closed after three seconds or at the first key press or
// mouse click.
#pragma once

#include <QSplashScreen>

namespace tarvo {

class SplashScreen final : public QSplashScreen {
 public:
  static constexpr int kShowMilliseconds = 3000;
  explicit SplashScreen(const QString& buildText);

  [[nodiscard]] const QString& buildText() const noexcept { return buildText_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QString buildText_;
};

}  // namespace tarvo
