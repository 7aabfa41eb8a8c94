#pragma once
// Data records as lines of comma-separated columns and back: the data file format. The active
// field list orders the columns; the "data" field takes one column per sample.

#include "acquisition/KyrActor.h"
#include "acquisition/KyrRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TLocale;
class TWordList;

// One field of the vocabulary.
struct TKyrDataField {
    uint8_t Code = 0;
    std::string Name;
    std::string Format; // the long time format for "stamp", else empty
    int32_t Precision = 5;
};

class TKyrDataRecord : public TKyrActor {
public:
    static constexpr const char* FieldNames =
        "type,index,stamp,device,channel,trigger,delay,rate,count,factor,offset,range,data";
    static constexpr const char* DefaultOrder =
        "trigger,stamp,channel,index,type,delay,factor,rate,count,data";

    using TKyrActor::TKyrActor;

    // The vocabulary, exactly 13 names in code order; EPropertyError otherwise.
    void SetFieldNames(std::string_view Text);
    // The active order. Names outside the vocabulary raise the word list's EPropertyError and
    // leave the previous order in force. An empty list is rebuilt from the active mask.
    void SetFieldOrder(std::string_view Text);
    // The header line: the active field names as comma text.
    std::string GetFieldList() const;
    const TKyrDataField* GetField(int Position) const;
    int GetFieldCount() const;

    void Reset();
    void SetRecord(const TKyrRecord* Record);
    // One line per SetRecord; empty when there is nothing (more) to write.
    void WriteRecordLine(std::string& Text);
    // Fills Current from Line; true for a complete record. A line that does not read leaves
    // Current with count 0, its reason in GetLastError; one that reads whole but is not complete
    // (a rate of 0) keeps what it read. A header naming unknown fields raises EPropertyError.
    bool ParseRecordLine(std::string_view Line);
    bool IsHeaderOrComment(std::string_view Line);

    TKyrRecordData* GetCurrent() const { return Current; }
    // The columns of the line last read or written.
    int GetColumnCount() const { return static_cast<int>(Columns.size()); }
    std::string_view GetColumn(int I) const;
    const std::string& GetLastError() const { return LastError; }
    uint32_t GetActiveMask() const { return ActiveMask; }
    void SetAlwaysMask(uint32_t Mask) {
        AlwaysMask = Mask;
        ActiveMask = 0;
    }
    void SetChangedMask(uint32_t Mask) {
        ChangedMask = Mask;
        ActiveMask = 0;
    }
    std::string CommentMark = "#";

protected:
    void AfterConstruction() override;
    void BeforeDestruction() override;

private:
    void LinkFields();
    void AddColumn(std::string_view Text);
    void SplitColumns(std::string_view Line);
    void ParseFields();

    TKyrRecordData* Current = nullptr;
    struct TSpan {
        size_t First = 0;
        size_t Size = 0;
    };
    // The columns are spans of one text, so that reading and writing a line allocate nothing
    // once the buffers have grown.
    std::string ColumnText;
    std::vector<TSpan> Columns;
    TWordList* Fields = nullptr;
    std::vector<std::unique_ptr<TKyrDataField>> FieldObjects;
    uint32_t ChangedMask = 65;
    uint32_t AlwaysMask = 4496;
    uint32_t ActiveMask = 0;
    // The separators of data files: "." and "," in every locale.
    TLocale* Locale = nullptr;
    std::string LastError;
};
