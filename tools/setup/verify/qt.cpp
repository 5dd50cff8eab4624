#include <QCoreApplication>
#include <QTimer>
#include <QtGlobal>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <cstdio>

namespace {
QCoro::Task<int> answerAfterTimer() {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(1);
  co_await timer;
  co_return 42;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int value = QCoro::waitFor(answerAfterTimer());
  std::printf("Qt %s, QCoro works: %d\n", qVersion(), value);
  return value == 42 ? 0 : 1;
}
