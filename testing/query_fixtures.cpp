// Fixtures of the query language.
#include "testing/query_fixtures.h"

#include <cstring>
#include <stdexcept>

#include "platform/query/parser.h"

const query::indexed_attributes kSongIndices = {
    {"Audio:Artist", B_STRING_TYPE}, {"Audio:Title", B_STRING_TYPE},
    {"Audio:Bitrate", B_STRING_TYPE}, {"Audio:Year", B_INT32_TYPE},
    {"Audio:Track", B_INT32_TYPE},
};

query::normal_form normalFormOf(std::string_view text)
{
    query::node expression;
    query::syntax_error error;
    if (!query::parseExpression(text, &expression, &error))
        throw std::invalid_argument(std::string(text) + ": " + error.message);
    return query::pushNegations(expression);
}

query::attribute_value textAttribute(std::string_view text)
{
    return {B_STRING_TYPE, std::string(text) + '\0'};
}

query::attribute_value numberAttribute(int32_t number)
{
    std::string data(sizeof(number), '\0');
    memcpy(data.data(), &number, sizeof(number));
    return {B_INT32_TYPE, data};
}

query::attribute_lookup lookupIn(const attribute_map& attributes)
{
    return [&attributes](const std::string& name) -> std::optional<query::attribute_value> {
        auto found = attributes.find(name);
        if (found == attributes.end())
            return std::nullopt;
        return found->second;
    };
}
