#include "launcher/CDN.h"

void from_json(const Json::Node& value, CDN& record) {
    const Json::Reader reader(value, Json::Match::IgnoreCase, "CDN");
    reader.Read("ErrorCode", record.ErrorCode);
    reader.Read("cdn", record.cdn);
    reader.Read("gray", record.gray);
    reader.Read("type", record.type);
    reader.Read("bug_report_endpoint", record.bug_report_endpoint);
}

void to_json(Json::Value& value, const CDN& record) {
    value = Json::Value::object();
    value["ErrorCode"] = record.ErrorCode;
    // An absent address is still written, as a default `Json::Value`, so the output has all five
    // members whatever the record holds.
    value["cdn"] = record.cdn ? Json::Value(*record.cdn) : Json::Value();
    value["gray"] = record.gray ? Json::Value(*record.gray) : Json::Value();
    value["type"] = record.type;
    value["bug_report_endpoint"] =
        record.bug_report_endpoint ? Json::Value(*record.bug_report_endpoint) : Json::Value();
}
