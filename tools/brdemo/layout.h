#pragma once
// The JSON layout of the brdemo tool: a report design written with the
// published property names of the report engine.
//
// The top object describes the report (Name, Units, Page, Options, Bands,
// DataSet, Functions, ...) and lists its other components under
// "Components", each with "Class" (the class name without "TBR": Band,
// ChildBand, Group, SubDetail, Shape, HRule, PDFShape, DBImage, GrDBImage,
// Label, DBText, Expr), "Name", "Parent" (a band; the report when missing)
// and its properties. Measures are in the layout's Units (MM when missing);
// references to bands, masters and data sets are by name. Pens and brushes
// are objects ({"Color": "clRed", "Width": 2, "Style": "psDash"},
// {"Color": "#A0B0C0", "Style": "bsCross"}).
// Adding a class is one entry in the class table of layout.cpp.
#include "platform/exceptions.h"
#include "platform/mem_dataset.h"
#include "report/band_report.h"

#include <functional>
#include <memory>
#include <vector>

namespace brdemo {

// A layout or data file that cannot be used; the message names the file and
// the place in it.
class LayoutError : public qv::Exception {
public:
    using qv::Exception::Exception;
};

// The data sets of the --csv and --query options, open, by name; the first is the
// report's unless the layout names another. Every one is on the report's
// form, so expressions can name its fields as NAME.FIELD.
class DataFiles {
public:
    // "[NAME=]FILE": NAME defaults to the file's base name.
    void Add(const QString& spec);
    // "[NAME=]SQL": a query on the tables of `folder`, opened; NAME defaults
    // to "Query" and its number. Its ":NAME" parameters take the values of
    // the report's variables of the same names when the report runs.
    void AddQuery(const QString& spec, const QString& folder);
    qv::DataSetRead* Find(const QString& name) const;
    qv::DataSetRead* First() const { return sets_.empty() ? nullptr : sets_.front().get(); }
    const std::vector<std::unique_ptr<qv::DataSetRead>>& All() const { return sets_; }

private:
    void Take(std::unique_ptr<qv::DataSetRead> ds, const QString& spec);
    std::vector<std::unique_ptr<qv::DataSetRead>> sets_;
};

struct Layout {
    // Owns the report and every component of the layout.
    std::unique_ptr<TBRComponent> Form;
    TBandRep* Report = nullptr;
};

// Makes the report on `owner`; a plain TBandRep when not given.
using ReportFactory = std::function<TBandRep*(TBRComponent* owner)>;

Layout ReadLayout(const QString& path, const DataFiles& data, const ReportFactory& makeReport = {});
// `source` names the text in messages.
Layout ParseLayout(const QByteArray& json, const QString& source, const DataFiles& data,
                   const ReportFactory& makeReport = {});

} // namespace brdemo
