// Trades of the instruments the investment page knows: "비트코인 0.01개 9천만원에 샀어".

#include "functions/chat/local/readers.hpp"

#include "functions/chat/records/lexicon.hpp"
#include "functions/korean.hpp"
#include "functions/market/instrument_catalog.hpp"

#include <algorithm>
#include <cmath>

namespace neugeut::service::functions::reading {

// Tries each catalogue name, symbol and alias against each word of the clause and keeps the
// longest match, so a short alias cannot beat a fuller name found in the same clause. Positions
// and lengths count code points of the decoded text, and the length is that of the name without
// any particle attached to it.
std::optional<InstrumentHit> instrument_in(const Clause& clause) {
    std::optional<InstrumentHit> best;
    for (const auto& instrument : market::instrument_catalog()) {
        std::vector<std::string> names = {instrument.name_ko, instrument.symbol, instrument.name};
        names.insert(names.end(), instrument.aliases.begin(), instrument.aliases.end());
        for (const auto& name : names) {
            std::u32string wanted = decode_utf8(lower_ascii(name));
            // A one-character name would match too many ordinary words. This also drops empty
            // names, which every text starts with.
            if (wanted.size() < 2)
                continue;
            for (const auto& w : clause.words) {
                // The name is the word, perhaps with a particle: 비트코인을, 테슬라. Two-word names
                // ("Shiba Inu") are matched on the text.
                bool match = word_is(w.text, wanted);
                std::size_t at = w.begin;
                if (!match && wanted.find(' ') != std::u32string::npos &&
                    clause.lower.substr(w.begin).starts_with(wanted))
                    match = true;
                // Strictly longer, so among names of equal length the first one met in catalogue
                // order stays.
                if (match && (!best || wanted.size() > best->length))
                    best = InstrumentHit{instrument.id, at, wanted.size()};
            }
        }
    }
    return best;
}

// Needs an instrument and a word that tells the side; quantity and money may both be missing, and
// Resolver then fills them in or asks. The first fitting number becomes the quantity and the first
// fitting amount becomes the money.
std::optional<Intent> read_trade(const Clause& clause, std::string_view today) {
    auto instrument = instrument_in(clause);
    if (!instrument)
        return std::nullopt;
    TradeIntent trade;
    trade.instrument_id = instrument->id;
    bool sell = clause.has_any({U"팔았", U"매도", U"익절", U"손절", U"처분"});
    bool buy = clause.has_any({U"샀", U"매수", U"구매", U"담았", U"줍줍", U"추매", U"물탔", U"사 왔"});
    bool held = clause.has_any({U"들고 있", U"갖고 있", U"가지고 있", U"보유", U"원래"});
    // The order settles clauses that hold several of these words: a sale wins over a purchase, and
    // holding counts only when neither is said. "보유 비트코인 팔았어" is therefore a sell.
    if (sell)
        trade.side = "sell";
    else if (buy)
        trade.side = "buy";
    else if (held)
        trade.side = "initial";
    else
        return std::nullopt;
    const market::CatalogInstrument* known = market::catalog_instrument(instrument->id);
    std::u32string symbol = decode_utf8(lower_ascii(known ? known->symbol : ""));
    for (const auto& n : clause.numbers) {
        // The suffix 주 counts shares but also begins weeks, so 주일 and 주 전 are ruled out: "3주 전" is
        // a time, not three shares. A bare number counts only when the instrument's symbol follows
        // it after a space.
        bool counted =
            n.suffix_starts(U"개") ||
            (n.suffix_starts(U"주") && !n.suffix_starts(U"주일") && !n.suffix_starts(U"주전") &&
             !n.suffix_starts(U"주 전")) ||
            n.suffix_starts(U"코인") ||
            (n.suffix.empty() && !n.big_unit && clause.lower.substr(n.end).starts_with(U" " + symbol));
        // A number taken as the quantity skips the money test below, so one number never fills
        // both fields.
        if (!trade.quantity && counted && !n.dollar_sign && n.value > 0) {
            trade.quantity = n.value;
            continue;
        }
        bool won = n.is_money_in_won(), dollars = n.is_dollars();
        if (!trade.money && (won || dollars) && n.value > 0) {
            trade.money = n.value;
            trade.currency = dollars ? "USD" : "KRW";
            // Signs of a total are tested before signs of a unit price, because both can be
            // present: "총 90만원에" ends in 에 yet is a total. With neither sign the meaning is left
            // alone, and Resolver settles an unsure one by today's price.
            std::u32string_view before = std::u32string_view(clause.lower).substr(0, n.begin);
            if (n.suffix.find(U"어치") != std::u32string::npos || before.ends_with(U"총 ") ||
                before.ends_with(U"총"))
                trade.price_meaning = PriceMeaning::Total;
            else if (n.suffix.ends_with(U"에") || before.ends_with(U"평단 ") || before.ends_with(U"개당 ") ||
                     before.ends_with(U"주당 ") || before.ends_with(U"@ ") || before.ends_with(U"@"))
                trade.price_meaning = PriceMeaning::PerUnit;
        }
    }
    // "스벅에서 아아 샀어 4500원": a US share named without a count and paid in won is a purchase at the
    // shop of that name, for the ledger.
    if (known && std::string_view(known->currency) == "USD" && trade.currency == "KRW" && !trade.quantity)
        return std::nullopt;
    auto day = day_said(clause, today);
    trade.day = day.value_or(std::string(today));
    // Saying "오늘" gives the same result as naming no day at all.
    trade.day_said = day.has_value() && *day != today;
    // Markers are tried in list order, and the first one found ends the search even when nothing
    // follows it. The reason is cut from the typed text rather than the lowercased one, so its
    // letter case survives.
    for (std::u32string_view marker : {U"이유는", U"이유:", U"이유 ", U"왜냐면", U"왜냐하면"}) {
        auto at = clause.text.find(marker);
        if (at == std::u32string::npos)
            continue;
        std::string reason = tidy(encode_utf8(std::u32string_view(clause.text).substr(at + marker.size())));
        if (!reason.empty())
            trade.reason = shorten(reason, 200);
        break;
    }
    return trade;
}

// "삼성전자 10주 7만원에 샀어": a share the journal does not keep (a Korean one), bought or sold. It is
// explained, and never read as spending, whatever money it names.
std::optional<Intent> read_unkept_share(const Clause& clause) {
    // An instrument from the catalogue belongs to read_trade.
    if (instrument_in(clause))
        return std::nullopt;
    bool counted = std::any_of(clause.numbers.begin(), clause.numbers.end(), [](const NumberMention& n) {
        return n.suffix_starts(U"주") && !n.suffix_starts(U"주일") && !n.suffix_starts(U"주차") &&
               !n.suffix_starts(U"주년") && !n.suffix_starts(U"주 전") && !n.suffix_starts(U"주전");
    });
    bool traded = clause.has_any({U"매수", U"매도", U"주식", U"익절", U"손절", U"물탔", U"평단", U"추매"});
    bool bought_or_sold = clause.has_any({U"샀", U"팔았", U"사 ", U"팔 ", U"구매"}) || traded;
    auto name = unkept_share_in(clause.lower);
    // Two ways in: a recognised name with a share count or a trading word, or no recognised name
    // but a share count with a buying or selling word. "10주 샀어" passes the second way and leaves
    // the subject unset.
    if (!(name && (counted || traded)) && !(counted && bought_or_sold))
        return std::nullopt;
    TalkIntent talk{TalkIntent::Topic::UnkeptShare};
    if (name) {
        // The name as the user wrote it.
        for (const auto& w : clause.words)
            if (w.text.starts_with(*name)) {
                talk.subject = encode_utf8(strip_particle(clause.text.substr(w.begin, w.end - w.begin)));
                break;
            }
    }
    return talk;
}

} // namespace neugeut::service::functions::reading
