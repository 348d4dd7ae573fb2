// A test client for the window test: a small window from which a press of the left
// button drags the file named on the command line, as a file manager would. The
// pointer itself is moved by the test (xdotool); the drop reaches the target through
// the desktop's drag-and-drop protocol. Prints what the target did with the drop and
// runs on, hidden, until it is ended.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class Source : public QWidget {
 public:
  explicit Source(const QString& path) : path_(path) {
    setWindowTitle(QStringLiteral("drag source"));
    setFixedSize(120, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* drag = new QDrag(this);
    auto* carried = new QMimeData;
    carried->setUrls({QUrl::fromLocalFile(path_)});
    drag->setMimeData(carried);
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    // The target asks for the data only after the drop: the program stays until the
    // test ends it, out of the way.
    hide();
    std::printf("%s\n", done == Qt::CopyAction ? "copied" : "not dropped");
    std::fflush(stdout);
  }

 private:
  QString path_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (QApplication::arguments().size() != 2) {
    std::fprintf(stderr, "usage: drag_source FILE\n");
    return 2;
  }
  Source source(QApplication::arguments().at(1));
  source.show();
  return QApplication::exec();
}
