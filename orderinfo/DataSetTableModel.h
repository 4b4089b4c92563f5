#pragma once

#include "data/DataSet.h"

#include <QAbstractTableModel>
#include <QPixmap>
#include <QPointer>
#include <QVector>

// A read-only table over the rows of a data source's data set, showing the
// listed fields in the listed order. It follows the set: closing empties it,
// opening shows the new rows. Rows keep the order the set holds them in.
class DataSetTableModel : public QAbstractTableModel, public DataSetObserver
{
    Q_OBJECT
public:
    enum class Display {
        Text,    // the value as text
        Centred, // the value as text, centred
        Number,  // a decimal number with the regional decimal separator
        Image    // the model's image for true; nothing for false or null, never text;
                 // a screen reader says "ja" or "nej"
    };
    struct Column
    {
        QString field;
        QString title;
        int widthChars = 10; // in characters of the grid's font
        Display display = Display::Text;
    };

    DataSetTableModel(DataSource *source, QVector<Column> columns, QObject *parent = nullptr);
    ~DataSetTableModel() override;

    const QVector<Column> &columns() const { return m_columns; }
    // Shown in Image columns for a true value.
    void setImage(const QPixmap &image) { m_image = image; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // A decimal as the data set holds it ("2.50", "12.75", "1") in the
    // default locale's form, without trailing zeros or group separators.
    static QString localDecimalText(const QString &stored);

signals:
    // The set was opened or closed: the rows and the current row are new.
    void rowsReplaced();

protected:
    void dataSetOpened(DataSet *set) override;
    void dataSetClosing(DataSet *set) override;
    void dataSetClosed(DataSet *set) override;

private:
    DataSet *set() const { return m_set.data(); }
    bool isTrue(int row, int field) const;

    QPointer<DataSet> m_set;
    QVector<Column> m_columns;
    QVector<int> m_fieldIndex; // per column, -1 when the set has no such field
    QPixmap m_image;
    bool m_resetting = false;
};
