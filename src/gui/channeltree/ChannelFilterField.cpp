#include "gui/channeltree/ChannelFilterField.h"

#include <QKeyEvent>
#include <QTreeView>

#include "gui/channeltree/ChannelFilterProxy.h"

namespace {

// Up to this many channels left by a filter are opened to show their members.
constexpr int OpenedChannelsLimit = 200;

} // namespace

ChannelFilterField::ChannelFilterField(ChannelFilterProxy &proxy, QTreeView &view, QWidget *parent)
    : QLineEdit(parent), m_proxy(proxy), m_view(view)
{
    setObjectName(QStringLiteral("filterEdit"));
    setPlaceholderText(tr("Filter"));
    setAccessibleName(tr("Filter"));
    setClearButtonEnabled(true);
    hide();
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        filter(text);
        // An empty field hides itself, as Esc does.
        if (text.isEmpty())
            leave();
    });
}

void ChannelFilterField::open()
{
    show();
    setFocus(Qt::ShortcutFocusReason);
    selectAll();
}

void ChannelFilterField::close()
{
    if (!text().isEmpty()) {
        clear();
        return;
    }
    filter({});
    leave();
}

void ChannelFilterField::leave()
{
    if (hasFocus())
        m_view.setFocus(Qt::OtherFocusReason);
    hide();
}

void ChannelFilterField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ChannelFilterField::filter(const QString &text)
{
    if (!m_filtering && !text.isEmpty()) {
        m_filtering = true;
        m_opened.clear();
        for (int row = 0; row < m_proxy.rowCount(); ++row) {
            const QModelIndex channel = m_proxy.index(row, 0);
            if (m_view.isExpanded(channel))
                m_opened.append(m_proxy.mapToSource(channel));
        }
    }
    const QModelIndex current = m_proxy.mapToSource(m_view.currentIndex());
    m_proxy.setFilterText(text);
    if (text.isEmpty()) {
        if (!m_filtering)
            return;
        m_filtering = false;
        m_view.collapseAll();
        for (const QPersistentModelIndex &channel : std::as_const(m_opened))
            if (channel.isValid())
                m_view.expand(m_proxy.mapFromSource(channel));
        m_opened.clear();
        if (current.isValid())
            m_view.scrollTo(m_proxy.mapFromSource(current));
        return;
    }
    if (m_proxy.rowCount() <= OpenedChannelsLimit)
        m_view.expandAll();
}
