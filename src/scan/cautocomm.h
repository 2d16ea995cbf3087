#pragma once
// The port and baud scanner (being built).

#include <QObject>

class cAutoComm : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};
