// The preview control and its page image.
#include "report/preview.h"

#include "platform/round.h"

#include <QDesktopServices>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace {

// Larger pages are not kept as a picture (64 MB at 4 bytes a pixel).
constexpr qint64 MaxCachedPixels = 16 * 1024 * 1024;

// Paper size without a printer (Letter in mm, taken as pixels at 100 %).
constexpr double NoPrinterWidth = 215.9;
constexpr double NoPrinterLength = 279.4;

int RoundInt(double v) { return qv::RoundInt(v); }

std::vector<std::pair<QString, TBRLinkHandler>>& LinkHandlers()
{
    // A function-local static, so the list exists before any registration; its order is
    // registration order.
    static std::vector<std::pair<QString, TBRLinkHandler>> handlers;
    return handlers;
}

bool StartsWithNoCase(const QString& text, const QString& prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// The first handler whose prefix begins the link takes it.
bool OfferLink(TBRPreviewImage* image, const QString& link)
{
    // Prefixes match case-insensitively, and the handler gets the link without its prefix: prefix
    // "doc:" and link "DOC:7" pass "7".
    for (const auto& [prefix, handler] : LinkHandlers())
        if (StartsWithNoCase(link, prefix)) {
            handler(image, link.mid(prefix.size()));
            return true;
        }
    return false;
}

// Only web pages and mail: a link must never start a program or open a
// local file of someone else's choosing.
void OpenExternal(const QString& target)
{
    // StrictMode rejects malformed text; a scheme other than http, https or mailto is dropped
    // silently.
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")
                          || scheme == QLatin1String("mailto")))
        QDesktopServices::openUrl(url);
}

} // namespace

void RegisterBRLinkHandler(const QString& prefix, TBRLinkHandler handler)
{
    // Removing first keeps one handler per prefix, and a re-registered prefix moves to the end of
    // the order; removal compares prefixes exactly, case included.
    UnregisterBRLinkHandler(prefix);
    LinkHandlers().emplace_back(prefix, std::move(handler));
}

void UnregisterBRLinkHandler(const QString& prefix)
{
    auto& h = LinkHandlers();
    h.erase(std::remove_if(h.begin(), h.end(), [&](const auto& e) { return e.first == prefix; }), h.end());
}

// ---- TBRPreviewImage ----

TBRPreviewImage::TBRPreviewImage(TBRPreview* preview) : QWidget(nullptr), preview_(preview)
{
    resize(100, 50);
    // Tracking delivers moves without a button held, so the link cursor and hover events work.
    setMouseTracking(true);
    // Drops are accepted so that drag events reach Dispatch.
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TBRPreviewImage::LoadPage(int n)
{
    // Clearing the cache makes the next paint draw the new page; page_ stays null while the
    // printer has no such page.
    page_.reset();
    cache_ = QPixmap();
    pageNumber_ = n;
    if (printer_)
        page_ = printer_->GetPage(n);
    update();
}

void TBRPreviewImage::SetZoom(int percent)
{
    // Only stored for LinkAt; the owner resizes the widget to match.
    zoom_ = percent;
}

QString TBRPreviewImage::LinkAt(QPoint pos) const
{
    if (zoom_ <= 0)
        return {};
    // Widget pixels become page units at 100 %: the frame is removed and the zoom divided out, so
    // zoom 200 and x FrameWidth + 50 give 25.
    const int x = RoundInt((pos.x() - FrameWidth) * 100.0 / zoom_);
    const int y = RoundInt((pos.y() - FrameWidth) * 100.0 / zoom_);
    // Edges are tested inclusively, and the first area holding the point wins.
    for (const TBRLinkArea& a : links_)
        if (a.rect.left() <= x && x <= a.rect.right() && a.rect.top() <= y && y <= a.rect.bottom())
            return a.link;
    return {};
}

void TBRPreviewImage::paintEvent(QPaintEvent* e)
{
    if (!page_)
        return;
    // The page area is the widget less Border, which holds the frame and the shadow.
    const int w = std::max(0, width() - Border);
    const int h = std::max(0, height() - Border);
    const QRect pageRect(FrameWidth, FrameWidth, w, h);
    QPainter p(this);
    p.setClipRect(e->rect());
    // Pages up to MaxCachedPixels are rendered once into a pixmap and reused until the size
    // changes or LoadPage clears it. Larger ones are drawn straight to the widget on every paint,
    // and no pixmap is kept.
    if (static_cast<qint64>(w) * h <= MaxCachedPixels) {
        if (cache_.size() != QSize(w, h) && w > 0 && h > 0) {
            cache_ = QPixmap(w, h);
            cache_.fill(Qt::white);
            QPainter cp(&cache_);
            page_->Draw(cp, QRect(0, 0, w, h));
        }
        p.drawPixmap(pageRect.topLeft(), cache_);
    } else {
        cache_ = QPixmap();
        p.fillRect(pageRect, Qt::white);
        page_->Draw(p, pageRect);
    }
    // A one-pixel frame round the page, a two-pixel shadow right and below.
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    // Pen width 0 draws a cosmetic one-pixel line.
    p.drawRect(QRect(0, 0, w + 1, h + 1));
    p.fillRect(QRect(w + 2, 2, 2, h + 2), Qt::black);
    p.fillRect(QRect(2, h + 2, w + 2, 2), Qt::black);
}

void TBRPreviewImage::mousePressEvent(QMouseEvent* e) { preview_->Dispatch(this, e); }

void TBRPreviewImage::mouseMoveEvent(QMouseEvent* e)
{
    const QString link = LinkAt(e->position().toPoint());
    const bool over = !link.isEmpty();
    // currentLink_ keeps the last link hovered, so a release after moving off still has it; it is
    // only used while overLink_ is set.
    if (over)
        currentLink_ = link;
    if (over)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // Hover events fire only when the state changes between over and away; their handled flag is
    // ignored.
    if (over != overLink_) {
        overLink_ = over;
        if (OnHyperlink) {
            bool handled = false;
            OnHyperlink(printer_, over ? heCursorMoveOver : heCursorMoveAway, over ? link : QString(), handled);
        }
    }
    preview_->Dispatch(this, e);
}

void TBRPreviewImage::mouseReleaseEvent(QMouseEvent* e)
{
    // Dispatch runs first, so OnMouseUp and OnClick come before the link; without an OnHyperlink
    // handler no link is followed.
    preview_->Dispatch(this, e);
    if (overLink_ && OnHyperlink) {
        bool handled = false;
        const QString link = currentLink_;
        OnHyperlink(printer_, heGoto, link, handled);
        // A handler that sets handled stops the default action.
        if (!handled)
            FollowLink(link);
    }
}

void TBRPreviewImage::mouseDoubleClickEvent(QMouseEvent* e) { preview_->Dispatch(this, e); }
void TBRPreviewImage::dragEnterEvent(QDragEnterEvent* e) { preview_->Dispatch(this, e); }
void TBRPreviewImage::dragMoveEvent(QDragMoveEvent* e) { preview_->Dispatch(this, e); }
void TBRPreviewImage::dropEvent(QDropEvent* e) { preview_->Dispatch(this, e); }

void TBRPreviewImage::FollowLink(const QString& link)
{
    static const QString ext = QStringLiteral("EXT:"), internal = QStringLiteral("INT:");
    // EXT: only opens externally and INT: only offers to handlers; an unprefixed link goes to a
    // matching handler, else it is opened externally.
    if (StartsWithNoCase(link, ext))
        OpenExternal(link.mid(ext.size()));
    else if (StartsWithNoCase(link, internal))
        OfferLink(this, link.mid(internal.size()));
    else if (!OfferLink(this, link))
        OpenExternal(link);
}

// ---- TBRPreview ----

TBRPreview::TBRPreview(QWidget* parent) : QScrollArea(parent), image_(new TBRPreviewImage(this))
{
    resize(250, 250);
    setAlignment(Qt::AlignCenter);
    // The image keeps the size ResizeImage gives it and is centred when smaller than the view.
    setWidgetResizable(false);
    setWidget(image_);
    // Drops on the viewport around the page also reach Dispatch, through viewportEvent.
    viewport()->setAcceptDrops(true);
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    ResizeImage();
}

TBRPreview::~TBRPreview()
{
    try {
        AttachPrinter(nullptr);
    } catch (...) {
        // An AfterPreview handler must not stop the window from closing.
    }
}

void TBRPreview::AttachPrinter(TBRPrinter* printer)
{
    // Attaching the printer already shown keeps its job running.
    if (printer_ && printer_ != printer && printer_->PreviewControl() == this) {
        // Only a printer still pointing at this preview is detached; one already moved to another
        // preview keeps its links.
        printer_->SetOutlineView(nullptr);
        printer_->SetPreviewControl(nullptr);
        printer_->SetClient(false);
    }
    printer_ = printer;
    image_->SetPrinter(printer);
    if (printer) {
        printer->SetPreviewControl(this);
        printer->SetClient(true);
    }
    // A newly attached printer always starts at page 1, even when it is the same printer again.
    pageNumber_ = 1;
    image_->LoadPage(1);
    // Another paper needs another image size.
    ApplyZoomState();
    // The outline view is handed over after the page and the zoom are set up.
    if (printer)
        printer->SetOutlineView(outline_);
}

void TBRPreview::SetPageNumber(int n)
{
    // The early return needs the page to be loaded, so asking for the same page retries one not
    // stored before.
    if (n == pageNumber_ && image_->HasPage())
        return;
    // Pages run from 1 to PageCount; out of range or without a printer, nothing changes.
    if (n <= 0 || !printer_ || n > printer_->PageCount())
        return;
    pageNumber_ = n;
    image_->LoadPage(n);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void TBRPreview::SetZoom(int percent)
{
    // A request out of range is ignored and leaves the zoom mode as it was.
    if (percent < 2 || percent > 2000)
        return;
    zoom_ = percent;
    // Any explicit zoom leaves fit or width mode, so later resizes no longer change it.
    zoomState_ = brZoomOther;
    ResizeImage();
}

QSizeF TBRPreview::PageExtent() const
{
    if (!printer_)
        return {NoPrinterWidth, NoPrinterLength};
    // PaperExtent is converted to device units; without a printer the Letter size in mm serves.
    const auto [width, length] = printer_->PaperExtent();
    return QSizeF(printer_->XSize(width), printer_->YSize(length));
}

QSize TBRPreview::ViewArea() const
{
    // The control's own size, frame included: fit and width are figured on it.
    return size();
}

void TBRPreview::ResizeImage()
{
    image_->SetZoom(zoom_);
    int w, h;
    if (printer_) {
        const auto [width, length] = printer_->PaperExtent();
        // Zoom scales the paper before conversion, so 2000 wide at zoom 50 converts 1000.
        w = printer_->XSize(width / 100.0 * zoom_);
        h = printer_->YSize(length / 100.0 * zoom_);
    } else {
        w = RoundInt(NoPrinterWidth / 100.0 * zoom_);
        h = RoundInt(NoPrinterLength / 100.0 * zoom_);
    }
    // The scroll area centres an image smaller than its view.
    image_->resize(w + TBRPreviewImage::Border, h + TBRPreviewImage::Border);
    // Each new size scrolls back to the top-left.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void TBRPreview::ZoomToFit()
{
    const QSizeF page = PageExtent();
    const QSize area = ViewArea();
    if (page.width() > 0 && page.height() > 0)
        SetZoom(std::min(RoundInt(area.height() / page.height() * 95), RoundInt(area.width() / page.width() * 95)));
    ResizeImage();
    // Set after SetZoom, which switches to brZoomOther; in the other order fit mode would be lost.
    zoomState_ = brZoomToFit;
}

void TBRPreview::ZoomToWidth()
{
    const QSizeF page = PageExtent();
    if (page.width() > 0)
        SetZoom(RoundInt(ViewArea().width() / page.width() * (printer_ ? 90 : 95)));
    ResizeImage();
    zoomState_ = brZoomToWidth;
}

void TBRPreview::SetOutline(QTreeWidget* view)
{
    outline_ = view;
    if (printer_)
        printer_->SetOutlineView(view);
}

const TBRPreviewHyperlinkEvent& TBRPreview::OnHyperlink() const
{
    return image_->OnHyperlink;
}

void TBRPreview::SetOnHyperlink(TBRPreviewHyperlinkEvent e)
{
    image_->OnHyperlink = std::move(e);
}

void TBRPreview::PagesDone(int count)
{
    // The page shown is stored now; GetPage gives nothing while it is not.
    if (count >= pageNumber_ && !image_->HasPage() && printer_)
        image_->LoadPage(pageNumber_);
    // OnPageAvailable gets the count after the page shown is loaded.
    if (OnPageAvailable)
        OnPageAvailable(this, count);
}

bool TBRPreview::event(QEvent* e)
{
    // BRTakeEvents runs before every event handled here, whatever its type.
    BRTakeEvents();
    const int type = static_cast<int>(e->type());
    if (type == BR_PROGRESS || type == BR_PAGESDONE) {
        if (auto* m = dynamic_cast<TBRMessage*>(e)) {
            // Posted by a printer shown before the one attached now.
            if (m->lParam && m->lParam != printer_)
                return true;
            // wParam carries the progress value or the count of pages done; a message with a null
            // lParam is taken from any printer.
            if (type == BR_PROGRESS) {
                if (OnProgressUpdate)
                    OnProgressUpdate(this, static_cast<int>(m->wParam));
            } else {
                PagesDone(static_cast<int>(m->wParam));
            }
            // Messages of these types that are TBRMessage are consumed and never reach the scroll
            // area.
            return true;
        }
    }
    return QScrollArea::event(e);
}

void TBRPreview::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    // A new view size recomputes fit or width zoom; a fixed zoom just resizes the image.
    ApplyZoomState();
}

void TBRPreview::ApplyZoomState()
{
    if (zoomState_ == brZoomToFit)
        ZoomToFit();
    else if (zoomState_ == brZoomToWidth)
        ZoomToWidth();
    else
        ResizeImage();
}

bool TBRPreview::viewportEvent(QEvent* e)
{
    // Mouse and drag events on the viewport go to Dispatch; all others go to the scroll area.
    if (Dispatch(this, e))
        return true;
    return QScrollArea::viewportEvent(e);
}

bool TBRPreview::Dispatch(QObject* sender, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        const QPoint pos = m->position().toPoint();
        // pressed_ remembers which widget got the press, so a release on another widget is no
        // click.
        pressed_ = sender;
        // A double click fires OnDblClick and then OnMouseDown as well.
        if (e->type() == QEvent::MouseButtonDblClick && OnDblClick)
            OnDblClick(sender);
        if (OnMouseDown)
            OnMouseDown(sender, m->button(), m->modifiers(), pos.x(), pos.y());
        e->accept();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        const QPoint pos = m->position().toPoint();
        // A click needs press and release on the same widget, the left button, and the release
        // inside that widget's rect in its own coordinates.
        const bool click = pressed_ == sender && m->button() == Qt::LeftButton
                           && (sender == this ? viewport()->rect() : image_->rect()).contains(pos);
        pressed_ = nullptr;
        if (OnMouseUp)
            OnMouseUp(sender, m->button(), m->modifiers(), pos.x(), pos.y());
        if (click && OnClick)
            OnClick(sender);
        e->accept();
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        const QPoint pos = m->position().toPoint();
        if (OnMouseMove)
            OnMouseMove(sender, m->modifiers(), pos.x(), pos.y());
        e->accept();
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* d = static_cast<QDragMoveEvent*>(e);
        bool accept = false;
        const QPoint pos = d->position().toPoint();
        if (OnDragOver)
            OnDragOver(sender, d->source(), pos.x(), pos.y(), accept);
        // The drag is accepted only when OnDragOver sets accept; without a handler it is refused.
        if (accept)
            d->acceptProposedAction();
        else
            d->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        const QPoint pos = d->position().toPoint();
        // The drop is accepted only when OnDragDrop exists; the event counts as handled either
        // way.
        if (OnDragDrop) {
            OnDragDrop(sender, d->source(), pos.x(), pos.y());
            d->acceptProposedAction();
        }
        return true;
    }
    default:
        // Other events return false so the caller passes them on.
        return false;
    }
}
