/*
 * Presents the rows of a data set to Qt's views and turns the set's open and close notices into
 * model resets. Cells are read from the set when a view asks for them, so no row is copied here
 * and a closed set counts as no rows. Field names are resolved to indexes once, in the
 * constructor, and data() chooses by role and by the column's display kind. After an opening or
 * closing, rowsReplaced tells listeners to place their current row anew.
 */
#include "orderinfo/DataSetTableModel.h"

#include "core/Guard.h"

#include <QLocale>
#include <QRegularExpression>

DataSetTableModel::DataSetTableModel(DataSource *source, QVector<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_set(source ? source->dataSet() : nullptr), m_columns(std::move(columns))
{
    // Runs parallel to m_columns: entry n belongs to column n. A missing field gives -1, and
    // data() then leaves the whole column empty.
    for (const Column &c : m_columns)
        m_fieldIndex.append(m_set ? m_set->fieldIndex(c.field) : -1);
    if (m_set)
        m_set->addObserver(this);
}

DataSetTableModel::~DataSetTableModel()
{
    // The pointer turns null by itself when the set was destroyed first; there is then nothing to
    // deregister from.
    if (m_set)
        m_set->removeObserver(this);
}

int DataSetTableModel::rowCount(const QModelIndex &parent) const
{
    return Guard::value<int>(0, [&]() -> int {
        if (parent.isValid() || !set() || !set()->active())
            return 0;
        return set()->recordCount();
    });
}

int DataSetTableModel::columnCount(const QModelIndex &parent) const
{
    return Guard::value<int>(0, [&]() -> int {
        return parent.isValid() ? 0 : int(m_columns.size());
    });
}

QVariant DataSetTableModel::data(const QModelIndex &index, int role) const
{
    return Guard::value<QVariant>(QVariant(), [&]() -> QVariant {
        // rowCount() is 0 without an open set, so past this test set() can be used without another
        // check.
        if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_columns.size())
            return QVariant();
        const Column &c = m_columns[index.column()];
        const int field = m_fieldIndex[index.column()];
        if (field < 0)
            return QVariant();
        const int row = index.row();

        switch (role) {
        case Qt::DisplayRole:
            switch (c.display) {
            case Display::Image:
                return QVariant();
            case Display::Number:
                return localDecimalText(set()->rawText(row, field));
            case Display::Text:
            case Display::Centred:
                return set()->rawText(row, field);
            }
            return QVariant();
        case Qt::DecorationRole:
            if (c.display == Display::Image && isTrue(row, field))
                return m_image;
            return QVariant();
        case Qt::AccessibleTextRole:
            // A tick says nothing to a screen reader, nor does its absence.
            if (c.display == Display::Image)
                return isTrue(row, field) ? tr("ja") : tr("nej");
            return QVariant();
        case Qt::TextAlignmentRole:
            if (c.display == Display::Centred || c.display == Display::Image)
                return int(Qt::AlignCenter);
            if (c.display == Display::Number) // numbers line up on the right, as in any table
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return QVariant();
        }
    });
}

bool DataSetTableModel::isTrue(int row, int field) const
{
    // Null counts as false, so rawInteger is asked only for a value that is there.
    return !set()->rawIsNull(row, field) && set()->rawInteger(row, field) != 0;
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return Guard::value<QVariant>(QVariant(), [&]() -> QVariant {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
            return QVariant();
        if (role == Qt::DisplayRole)
            return m_columns[section].title;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant();
    });
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QString DataSetTableModel::localDecimalText(const QString &stored)
{
    if (stored.isEmpty())
        return QString();
    // Worked on the text so that no digit of a decimal(19,2) is lost to a
    // double. Only the separator is regional, as in the platform's own
    // number-to-text conversion: no group separators, a plain minus sign.
    const QString separator = QLocale().decimalPoint();
    // Sign, whole digits and fraction. "12.75" and "5." match; "1e-05" does not and goes through a
    // double below.
    static const QRegularExpression plain(QStringLiteral("^([-+]?)(\\d+)(?:\\.(\\d*))?$"));
    QString text = stored.trimmed();
    const QRegularExpressionMatch m = plain.match(text);
    if (!m.hasMatch()) {
        bool ok = false;
        const double value = text.toDouble(&ok); // e.g. "1e-05" from a floating-point column
        if (!ok)
            return stored;
        // Fixed notation with as many digits as the value needs: 1e-05 becomes "0.00001", which
        // can be split at its point below.
        text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // Without a point no zero may be chopped: those of "100" belong to the number.
    if (point < 0)
        return text.startsWith(QLatin1Char('+')) ? text.mid(1) : text;
    QString whole = text.left(point);
    QString fraction = text.mid(point + 1);
    // "2.50" is split into "2" and "50", cut to "5" and joined as "2,5" under a comma locale;
    // "12.00" loses its whole fraction and gives "12".
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (whole.startsWith(QLatin1Char('+')))
        whole.remove(0, 1);
    return fraction.isEmpty() ? whole : whole + separator + fraction;
}

void DataSetTableModel::dataSetOpened(DataSet *)
{
    beginResetModel();
    endResetModel();
    emit rowsReplaced();
}

void DataSetTableModel::dataSetClosing(DataSet *)
{
    // The reset spans the closing: it begins at this notice and ends in dataSetClosed. m_resetting
    // keeps the two paired, since Qt wants each beginResetModel matched by one endResetModel.
    beginResetModel();
    m_resetting = true;
}

void DataSetTableModel::dataSetClosed(DataSet *)
{
    if (m_resetting) {
        m_resetting = false;
        endResetModel();
    }
    emit rowsReplaced();
}
