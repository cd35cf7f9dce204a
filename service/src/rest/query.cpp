/*
 * Turns the key and value pairs of a request into one Query in a single pass, then checks the
 * result as a whole. parse_query picks a parser by key: select list, name list, order terms, count
 * or, for a key that matches no reserved word, a column filter. The select list is the one
 * recursive grammar and has a cursor-based parser; the others cut their text at commas and dots.
 * The first failure is returned at once, so a caller gets either a whole Query or one error. Paths
 * of filters and paging are compared with the embeds only after the pass, so the pairs may come in
 * any order.
 */
#include "rest/query.hpp"

#include <cctype>
#include <functional>
#include <set>

namespace neugeut::service::rest {

namespace {

// Gives every syntax failure here the same error code; the message names the parameter and the
// optional details say what was wrong with it.
Unexpected<ApiError> parse_error(std::string message, std::string details = {}) {
    return fail_with(ErrorCode::QueryParse, std::move(message), std::move(details));
}

// Strips the quotes of a "quoted" name, as the grammar allows them around identifiers.
std::string unquote_name(std::string_view text) {
    // A lone quote is both front and back, so the size test keeps it from counting as a pair; it
    // is returned as it is and then fails is_identifier.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return std::string(text.substr(1, text.size() - 2));
    return std::string(text);
}

// Recursive descent over one select text with a single cursor, m_at, that only moves forward. list
// reads items between commas, item reads one of them, and an item with parentheses calls list
// again for its children. For example "id,owner:users(name)" gives the column id and an embed of
// users with the alias owner and the child name. The parser holds a view, so the text must outlive
// it.
class SelectParser {
  public:
    explicit SelectParser(std::string_view text) : m_text(text) {}

    ApiResult<std::vector<SelectItem>> list(int depth) {
        // The outer list has depth 0, so a(b(c(d))) reads its innermost list at depth 3 and
        // passes, while a(b(c(d(e)))) is refused at depth 4. Testing before reading also bounds
        // the recursion on a long run of parentheses.
        if (depth > MAX_EMBED_DEPTH)
            return parse_error("failed to parse select parameter", "embedding is nested more than " +
                                                                       std::to_string(MAX_EMBED_DEPTH) +
                                                                       " levels deep");
        std::vector<SelectItem> items;
        while (true) {
            skip_space();
            // An item can't be empty: "a,,b", a trailing comma or an empty select text leads to an
            // empty name, which name refuses. A list that is returned therefore holds at least one
            // item.
            items.push_back(NEUGEUT_TRY(item(depth)));
            skip_space();
            // The ")" is left unread, because only the caller knows whether it belongs there: item
            // takes it as the end of an embed, and parse_select reports it as stray.
            if (at_end() || peek() == ')')
                return items;
            if (peek() != ',')
                return parse_error("failed to parse select parameter (" + std::string(m_text) + ")",
                                   "unexpected \"" + std::string(1, peek()) + "\"");
            ++m_at;
        }
    }

    bool at_end() const { return m_at >= m_text.size(); }
    // Reads without a bounds check, so at_end must have been tested first.
    char peek() const { return m_text[m_at]; }
    std::size_t position() const { return m_at; }

  private:
    void skip_space() {
        while (!at_end() && (peek() == ' ' || peek() == '\n' || peek() == '\t'))
            ++m_at;
    }

    // Reads one name, quoted or bare, and leaves the cursor on the character after it. Quotes
    // don't widen what a name may hold, since the text between them must pass is_identifier as
    // well.
    ApiResult<std::string> name() {
        skip_space();
        std::size_t start = m_at;
        if (!at_end() && peek() == '"') {
            auto close = m_text.find('"', m_at + 1);
            if (close == std::string_view::npos)
                return parse_error("failed to parse select parameter", "unclosed quote");
            m_at = close + 1;
        } else {
            // A dot or an arrow doesn't end a bare name, so "a.b" is taken whole and then refused,
            // rather than being read as "a" with something left over.
            while (!at_end() && peek() != ',' && peek() != '(' && peek() != ')' && peek() != ':' &&
                   peek() != ' ')
                ++m_at;
        }
        std::string text = unquote_name(m_text.substr(start, m_at - start));
        if (!is_identifier(text))
            return parse_error("failed to parse select parameter (" + std::string(m_text) + ")",
                               "\"" + text + "\" is not a column or relation name");
        return text;
    }

    ApiResult<SelectItem> item(int depth) {
        SelectItem item;
        // A star is complete by itself and takes no alias: in "x:*" the star is read by name and
        // refused.
        if (!at_end() && peek() == '*') {
            ++m_at;
            item.kind = SelectItem::Kind::Star;
            return item;
        }
        std::string first = NEUGEUT_TRY(name());
        skip_space();
        if (!at_end() && peek() == ':') {
            // name stops at the first colon, so "id::text" arrives here with the cursor between
            // name and cast. Without this test the second colon would be reported as an empty
            // name.
            if (m_at + 1 < m_text.size() && m_text[m_at + 1] == ':')
                return parse_error("failed to parse select parameter", "casts are not supported");
            ++m_at;
            // What was read first turns out to be the alias, and the real name follows the colon:
            // "owner:users" gives alias owner and name users.
            item.alias = first;
            first = NEUGEUT_TRY(name());
            skip_space();
        }
        item.name = first;
        if (!at_end() && peek() == '(') {
            ++m_at;
            item.kind = SelectItem::Kind::Embed;
            skip_space();
            // "()" is caught here because list demands at least one item and would refuse it.
            if (!at_end() && peek() == ')')
                item.children = {};
            else
                item.children = NEUGEUT_TRY(list(depth + 1));
            if (at_end() || peek() != ')')
                return parse_error("failed to parse select parameter", "missing \")\"");
            ++m_at;
            // Only "()" leaves the children empty, so "users()" comes to mean the same as
            // "users(*)".
            if (item.children.empty())
                item.children.push_back(SelectItem{SelectItem::Kind::Star, {}, {}, {}});
        }
        return item;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// Splits the operand of an in filter into its values. (a,"b,c",d) gives the three values a, then
// b,c and then d. Spaces are kept, and a quote counts only as the first character of an item. A
// trailing comma adds an empty value: (a,) gives a and the empty string.
ApiResult<std::vector<std::string>> parse_in_list(std::string_view text) {
    if (text.size() < 2 || text.front() != '(' || text.back() != ')')
        return parse_error("failed to parse filter (in." + std::string(text) + ")",
                           "expected a list in parentheses");
    std::string_view inner = text.substr(1, text.size() - 2);
    std::vector<std::string> values;
    // Without this return the loop would turn "()" into a list with one empty string, which is a
    // different filter from an empty list.
    if (inner.empty())
        return values;
    std::size_t at = 0;
    while (true) {
        std::string value;
        if (at < inner.size() && inner[at] == '"') {
            // A quoted item may hold commas and parentheses; \" and \\ stand for themselves.
            ++at;
            bool closed = false;
            while (at < inner.size()) {
                char c = inner[at++];
                // The character after a backslash is taken without looking at it, so an escaped
                // quote doesn't close the item. In ("a\") the only later quote is escaped, and the
                // item is reported as unclosed.
                if (c == '\\' && at < inner.size()) {
                    value += inner[at++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed)
                return parse_error("failed to parse filter (in." + std::string(text) + ")", "unclosed quote");
            // After the closing quote just a comma or the end may follow; otherwise the rest of
            // "a"b would be lost or glued to the next value.
            if (at < inner.size() && inner[at] != ',')
                return parse_error("failed to parse filter (in." + std::string(text) + ")",
                                   "unexpected text after a quoted item");
        } else {
            auto comma = inner.find(',', at);
            value = std::string(
                inner.substr(at, comma == std::string_view::npos ? inner.size() - at : comma - at));
            at = comma == std::string_view::npos ? inner.size() : comma;
        }
        values.push_back(std::move(value));
        if (at >= inner.size())
            return values;
        ++at; // the comma
    }
}

} // namespace

// Accepts 1 to 63 characters, letters, digits and underscores, not starting with a digit. No dot
// can get through, which is what lets embed paths be joined and split at dots without doubt. The
// casts matter because the character functions are undefined for negative char values.
bool is_identifier(std::string_view text) {
    if (text.empty() || text.size() > 63)
        return false;
    if (!(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

ApiResult<std::vector<SelectItem>> parse_select(std::string_view text) {
    SelectParser parser(text);
    auto items = NEUGEUT_TRY(parser.list(0));
    // list also stops at a ")", so "a)b" comes back as a successful list of one item; this test
    // refuses the rest.
    if (!parser.at_end())
        return parse_error("failed to parse select parameter (" + std::string(text) + ")",
                           "unexpected \"" + std::string(1, parser.peek()) + "\"");
    return items;
}

// Reads one pair such as "posts.id" with "not.in.(1,2)": path posts, column id, negate set,
// operator In and the values 1 and 2. The key is cut at its last dot, so "a.b.id" has the path
// "a.b". The path itself isn't checked here; parse_query compares it with the embeds.
ApiResult<Filter> parse_filter(std::string_view key, std::string_view value) {
    Filter filter;
    auto dot = key.rfind('.');
    filter.column = std::string(dot == std::string_view::npos ? key : key.substr(dot + 1));
    filter.path = dot == std::string_view::npos ? "" : std::string(key.substr(0, dot));
    if (!is_identifier(filter.column))
        return parse_error("failed to parse filter (" + std::string(key) + ")", "not a column name");
    std::string_view rest = value;
    // One negation is taken off; in "not.not.eq.1" the second "not" is then looked up as an
    // operator and refused.
    if (rest.starts_with("not.")) {
        filter.negate = true;
        rest.remove_prefix(4);
    }
    // Only the first dot separates the operator, so "eq.1.5" keeps the operand 1.5, and "eq." is a
    // comparison with the empty string.
    auto op_end = rest.find('.');
    if (op_end == std::string_view::npos)
        return parse_error("failed to parse filter (" + std::string(value) + ")", "expected operator.value");
    std::string_view op = rest.substr(0, op_end);
    std::string_view operand = rest.substr(op_end + 1);
    static const std::pair<std::string_view, FilterOp> ops[] = {
        {"eq", FilterOp::Eq}, {"neq", FilterOp::Neq}, {"gt", FilterOp::Gt},     {"gte", FilterOp::Gte},
        {"lt", FilterOp::Lt}, {"lte", FilterOp::Lte}, {"like", FilterOp::Like}, {"ilike", FilterOp::Ilike},
        {"in", FilterOp::In}, {"is", FilterOp::Is},
    };
    bool known = false;
    for (const auto& [name, kind] : ops)
        if (name == op) {
            filter.op = kind;
            known = true;
        }
    if (!known)
        return parse_error("failed to parse filter (" + std::string(value) + ")",
                           "unknown or unsupported operator \"" + std::string(op) + "\"");
    // In fills values and leaves value empty; the other operators do the reverse, so a reader must
    // look at op first.
    if (filter.op == FilterOp::In) {
        filter.values = NEUGEUT_TRY(parse_in_list(operand));
    } else if (filter.op == FilterOp::Is) {
        // The keyword is stored in lower case, so "is.NULL" and "is.null" give the same filter and
        // later code has four spellings to handle.
        std::string lowered;
        for (char c : operand)
            lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lowered != "null" && lowered != "true" && lowered != "false" && lowered != "unknown")
            return parse_error("failed to parse filter (is." + std::string(operand) + ")",
                               "is takes null, true, false or unknown");
        filter.value = lowered;
    } else {
        filter.value = std::string(operand);
    }
    return filter;
}

// Reads terms such as "price.desc.nullslast,id": cut at commas, then at dots, with the column
// first and modifiers after it in any order. When modifiers contradict each other the last one
// counts. nulls_first stays unset unless it was named, which keeps "not said" apart from "last".
ApiResult<std::vector<OrderTerm>> parse_order(std::string_view text) {
    std::vector<OrderTerm> terms;
    std::size_t at = 0;
    while (at <= text.size()) {
        auto comma = text.find(',', at);
        std::string_view part =
            text.substr(at, comma == std::string_view::npos ? text.size() - at : comma - at);
        OrderTerm term;
        std::size_t field_at = 0;
        int field = 0;
        // The bound includes the end so that an empty last piece is still looked at: "price." is
        // refused for an empty modifier and "price," for an empty column.
        while (field_at <= part.size()) {
            auto dot = part.find('.', field_at);
            std::string_view piece = part.substr(
                field_at, dot == std::string_view::npos ? part.size() - field_at : dot - field_at);
            if (field == 0) {
                term.column = unquote_name(piece);
                if (!is_identifier(term.column))
                    return parse_error("failed to parse order (" + std::string(text) + ")",
                                       "not a column name");
            } else if (piece == "asc") {
                term.descending = false;
            } else if (piece == "desc") {
                term.descending = true;
            } else if (piece == "nullsfirst") {
                term.nulls_first = true;
            } else if (piece == "nullslast") {
                term.nulls_first = false;
            } else {
                return parse_error("failed to parse order (" + std::string(text) + ")",
                                   "unexpected \"" + std::string(piece) + "\"");
            }
            ++field;
            if (dot == std::string_view::npos)
                break;
            field_at = dot + 1;
        }
        terms.push_back(std::move(term));
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    return terms;
}

ApiResult<Query> parse_query(const QueryParams& params) {
    Query query;
    // Gives the embed path in front of a paging word, or nothing if the key is no such word.
    // "limit" gives the empty path of the top level and "a.b.limit" gives "a.b", while "border"
    // isn't taken for "order" because the dot is missing.
    auto paging_key = [](std::string_view key, std::string_view suffix) -> std::optional<std::string> {
        if (key == suffix)
            return std::string();
        if (key.size() > suffix.size() + 1 && key.ends_with(suffix) &&
            key[key.size() - suffix.size() - 1] == '.')
            return std::string(key.substr(0, key.size() - suffix.size() - 1));
        return std::nullopt;
    };
    auto parse_count = [](std::string_view key, std::string_view text) -> ApiResult<std::int64_t> {
        std::int64_t value = 0;
        // Twelve digits at most stay far below the limit of a 64-bit integer, so the sum below
        // can't overflow. Signs are refused with the other non-digits, so a limit or offset is
        // never negative.
        if (text.empty() || text.size() > 12)
            return parse_error("\"" + std::string(text) + "\" is not a valid " + std::string(key));
        for (char c : text) {
            if (c < '0' || c > '9')
                return parse_error("\"" + std::string(text) + "\" is not a valid " + std::string(key));
            value = value * 10 + (c - '0');
        }
        return value;
    };
    // Reserved keys are tested before filters, so a column named like one of them can't be
    // filtered at the top level. If a key comes twice, filters and name lists add up, as in
    // price=gte.1 with price=lt.5, while select, order, limit and offset keep the last value.
    for (const auto& [key, value] : params) {
        if (key == "select") {
            query.select = NEUGEUT_TRY(parse_select(value));
            query.has_select = true;
        } else if (key == "on_conflict" || key == "columns") {
            auto& target = key == "on_conflict" ? query.on_conflict : query.columns;
            std::size_t at = 0;
            // Runs once more after a trailing comma, so "id," ends in an empty name and is
            // refused, just as an empty value is.
            while (at <= value.size()) {
                auto comma = value.find(',', at);
                std::string name = unquote_name(std::string_view(value).substr(
                    at, comma == std::string::npos ? value.size() - at : comma - at));
                if (!is_identifier(name))
                    return parse_error("failed to parse " + key + " parameter (" + value + ")");
                target.push_back(name);
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
        } else if (auto path = paging_key(key, "order")) {
            query.paging[*path].order = NEUGEUT_TRY(parse_order(value));
        } else if (auto path = paging_key(key, "limit")) {
            query.paging[*path].limit = NEUGEUT_TRY(parse_count("limit", value));
        } else if (auto path = paging_key(key, "offset")) {
            query.paging[*path].offset = NEUGEUT_TRY(parse_count("offset", value));
        } else if (key == "or" || key == "and" || key.ends_with(".or") || key.ends_with(".and")) {
            // Tested before the filters, which would otherwise read "or" as a column and complain
            // about its operator.
            return parse_error("failed to parse logic tree (" + value + ")", "or and and are not supported");
        } else {
            query.filters.push_back(NEUGEUT_TRY(parse_filter(key, value)));
        }
    }
    if (!query.has_select)
        query.select.push_back(SelectItem{SelectItem::Kind::Star, {}, {}, {}});
    // A filter or modifier for an embedded resource that the select list does not embed would silently
    // do nothing; say so instead.
    std::set<std::string> paths = {""};
    // A std::function rather than a plain lambda, because the body has to call itself by name for
    // nested embeds.
    std::function<void(const std::vector<SelectItem>&, const std::string&)> collect =
        [&](const std::vector<SelectItem>& items, const std::string& prefix) {
            for (const auto& item : items)
                if (item.kind == SelectItem::Kind::Embed) {
                    // Paths use the alias when there is one: after "owner:users(name)" a filter
                    // must say owner.name, and users.name is refused. Nested embeds are joined
                    // with dots, the same form that parse_filter and paging_key cut from keys.
                    std::string path = prefix.empty() ? item.key() : prefix + "." + item.key();
                    paths.insert(path);
                    collect(item.children, path);
                }
        };
    collect(query.select, "");
    // The empty path is in the set from the start, so filters and paging of the top level pass.
    auto check = [&](const std::string& path) -> ApiResult<void> {
        if (!paths.count(path))
            return parse_error("'" + path + "' is not an embedded resource in this request",
                               "Embed it in select to filter or order it");
        return {};
    };
    for (const auto& filter : query.filters)
        NEUGEUT_TRY(check(filter.path));
    for (const auto& [path, paging] : query.paging)
        NEUGEUT_TRY(check(path));
    return query;
}

} // namespace neugeut::service::rest
