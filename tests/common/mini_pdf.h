#pragma once
// A hand-assembled PDF file for tests that hand objects to PDF tools: objects
// numbered from 1 in the order they are added, a correct cross-reference
// table, and the trailer.
#include <QByteArray>
#include <vector>

namespace qvtest {

class MiniPdf {
public:
    // The next object's number, its body to be set later (forward references).
    int Reserve()
    {
        bodies_.emplace_back();
        return static_cast<int>(bodies_.size());
    }
    int Add(const QByteArray& body)
    {
        const int n = Reserve();
        Set(n, body);
        return n;
    }
    void Set(int number, const QByteArray& body) { bodies_[static_cast<size_t>(number - 1)] = body; }
    // A catalog over one page with this content stream and these resources;
    // returns the catalog's number for Build.
    int AddOnePageDocument(const QByteArray& resources, const QByteArray& content)
    {
        const int pages = Reserve();
        const int contents = Add(Stream({}, content));
        const int page = Add("<< /Type /Page /Parent " + Ref(pages) + " /MediaBox [0 0 595 842] /Resources " +
                             resources + " /Contents " + Ref(contents) + " >>");
        Set(pages, "<< /Type /Pages /Kids [" + Ref(page) + "] /Count 1 >>");
        return Add("<< /Type /Catalog /Pages " + Ref(pages) + " >>");
    }
    static QByteArray Ref(int number) { return QByteArray::number(number) + " 0 R"; }
    static QByteArray Stream(const QByteArray& dict, const QByteArray& data)
    {
        return "<< /Length " + QByteArray::number(data.size()) + ' ' + dict + " >>\nstream\n" + data + "\nendstream";
    }

    QByteArray Build(int root) const
    {
        QByteArray pdf = "%PDF-1.3\n";
        std::vector<qsizetype> offsets;
        for (size_t i = 0; i < bodies_.size(); ++i) {
            offsets.push_back(pdf.size());
            pdf += QByteArray::number(static_cast<int>(i + 1)) + " 0 obj\n" + bodies_[i] + "\nendobj\n";
        }
        const qsizetype xref = pdf.size();
        const QByteArray size = QByteArray::number(static_cast<int>(bodies_.size() + 1));
        pdf += "xref\n0 " + size + "\n0000000000 65535 f \n";
        for (qsizetype o : offsets)
            pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size " + size + " /Root " + QByteArray::number(root) + " 0 R >>\nstartxref\n" +
               QByteArray::number(xref) + "\n%%EOF\n";
        return pdf;
    }

private:
    std::vector<QByteArray> bodies_;
};

} // namespace qvtest
