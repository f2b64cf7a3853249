#pragma once
// The preview control: shows one stored page of a TBRPrinter at a zoom and
// follows the printer while a worker still generates pages.
//  - TBRPreview: the scroll area; page number, zoom (fixed, to fit, to
//    width), the printer's progress and pages-done messages, the outline view,
//    and the mouse handlers that also serve the page image.
//  - TBRPreviewImage: the page inside a frame with a shadow; link areas with
//    their hit test and hyperlink events.
// Link handlers: a program-wide list of (prefix, handler) that takes the
// links the preview does not open itself.
#include "report/band_report.h"
#include "report/canvas.h"
#include "report/printer.h"

#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <vector>

class TBRPreview;

enum TBRHyperlinkEventType : uint8_t { heCursorMoveOver, heCursorMoveAway, heGoto, heGotoNewWindow };

// Sender: the printer of the page.
using TBRPreviewHyperlinkEvent =
    std::function<void(TBRPrinter* sender, TBRHyperlinkEventType type, const QString& link, bool& handled)>;

class TBRPreviewImage : public QWidget {
public:
    explicit TBRPreviewImage(TBRPreview* preview);

    TBRPrinter* Printer() const { return printer_; }
    void SetPrinter(TBRPrinter* p) { printer_ = p; }
    int PageNumber() const { return pageNumber_; }
    bool HasPage() const { return page_ != nullptr; }
    const TBRMetafile* Page() const { return page_.get(); }
    // Asks the printer for page n; without it (not stored yet) no page is shown.
    void LoadPage(int n);
    // Percent; set by the preview, which also sizes the image.
    int Zoom() const { return zoom_; }
    void SetZoom(int percent);

    // Areas in page pixels at 100 % (QRect edges inclusive), first match wins.
    void SetLinks(std::vector<TBRLinkArea> links) { links_ = std::move(links); }
    const std::vector<TBRLinkArea>& Links() const { return links_; }
    // The link under an image position, or an empty text.
    QString LinkAt(QPoint pos) const;
    bool OverLink() const { return overLink_; }
    TBRPreviewHyperlinkEvent OnHyperlink;

    // Where the page lies in the image: inside a one-pixel frame.
    static constexpr int FrameWidth = 1;
    // Frame and shadow together: the image is this much larger than the page.
    static constexpr int Border = 4;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void FollowLink(const QString& link);

    TBRPreview* preview_;
    QPointer<TBRPrinter> printer_;
    int pageNumber_ = 0;
    std::unique_ptr<TBRMetafile> page_;
    int zoom_ = 100;
    std::vector<TBRLinkArea> links_;
    bool overLink_ = false;
    QString currentLink_;
    // The page drawn at the present size; pages too large to keep are drawn
    // straight from the record at every paint.
    QPixmap cache_;
};

class TBRPreview : public QScrollArea {
public:
    using PageAvailableEvent = std::function<void(TBRPreview* sender, int pageNum)>;
    using ProgressUpdateEvent = std::function<void(TBRPreview* sender, int progress)>;
    // Sender: the preview, or the page image for actions on the page.
    using NotifyEvent = std::function<void(QObject* sender)>;
    using MouseEvent = std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
    using MouseMoveEvent = std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int x, int y)>;
    // `source`: the widget the drag came from, nullptr when it came from elsewhere.
    using DragOverEvent = std::function<void(QObject* sender, QObject* source, int x, int y, bool& accept)>;
    using DragDropEvent = std::function<void(QObject* sender, QObject* source, int x, int y)>;

    explicit TBRPreview(QWidget* parent = nullptr);
    ~TBRPreview() override;

    // Detaches the printer shown so far (it is free for other use again; a job
    // it still runs is cancelled) and shows page 1 of `printer`, or nothing.
    void AttachPrinter(TBRPrinter* printer);
    TBRPrinter* Printer() const { return printer_; }

    int PageNumber() const { return pageNumber_; }
    // 1..the printer's page count; other values are ignored.
    void SetPageNumber(int n);
    int Zoom() const { return zoom_; }
    // 2..2000 percent; other values are ignored.
    void SetZoom(int percent);
    TBRZoomState ZoomState() const { return zoomState_; }
    // The whole page in view, and the page's width in view; both are kept
    // when the preview is resized.
    void ZoomToFit();
    void ZoomToWidth();

    QTreeWidget* Outline() const { return outline_; }
    void SetOutline(QTreeWidget* view);

    TBRPreviewImage* Image() const { return image_; }

    PageAvailableEvent OnPageAvailable;
    ProgressUpdateEvent OnProgressUpdate;
    // Kept by the page image.
    const TBRPreviewHyperlinkEvent& OnHyperlink() const;
    void SetOnHyperlink(TBRPreviewHyperlinkEvent e);

    NotifyEvent OnClick, OnDblClick;
    MouseEvent OnMouseDown, OnMouseUp;
    MouseMoveEvent OnMouseMove;
    DragOverEvent OnDragOver;
    DragDropEvent OnDragDrop;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    friend class TBRPreviewImage;
    void ResizeImage();
    // Fit, width or the fixed zoom again, for a new size of view or paper.
    void ApplyZoomState();
    // The page's size in screen pixels at 100 %.
    QSizeF PageExtent() const;
    // The size fit and width are figured on: the control's width and height.
    QSize ViewArea() const;
    void PagesDone(int count);
    // Mouse and drag events of the viewport or the image, handed to the handlers.
    bool Dispatch(QObject* sender, QEvent* e);

    TBRPreviewImage* image_;
    QPointer<TBRPrinter> printer_;
    int pageNumber_ = 1;
    int zoom_ = 100;
    TBRZoomState zoomState_ = brZoomOther;
    QPointer<QTreeWidget> outline_;
    // Where the last button went down: a click needs down and up on one widget.
    QObject* pressed_ = nullptr;
};

// Links the preview does not open itself: "INT:" links and links of no
// known kind. The first handler whose prefix begins the link takes it and
// gets the link without the prefix.
using TBRLinkHandler = std::function<void(TBRPreviewImage* image, const QString& link)>;
void RegisterBRLinkHandler(const QString& prefix, TBRLinkHandler handler);
void UnregisterBRLinkHandler(const QString& prefix);
