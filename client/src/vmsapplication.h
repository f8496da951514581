#ifndef VMSAPPLICATION_H
#define VMSAPPLICATION_H

#include <QApplication>

// The application object of the program.
class VMSApplication : public QApplication
{
    Q_OBJECT

public:
    VMSApplication(int &argc, char **argv);
    ~VMSApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;
};

#endif
