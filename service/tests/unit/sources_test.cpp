// The outside sources' documented answers read into the service's terms (error bodies included), the
// rules that mark news, and the pace kept with the free tiers. The requests themselves are tested
// against fake servers through the real functions (tests/functions/sources.test.ts).

#include "functions/game/sources/data_dragon.hpp"
#include "functions/market/news_rules.hpp"
#include "functions/market/sources/ecb.hpp"
#include "functions/market/sources/finnhub.hpp"
#include "functions/market/sources/twelve_data.hpp"
#include "functions/market/sources/upbit.hpp"
#include "net/http_client.hpp"
#include "net/lane.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

using namespace neugeut::service;
using namespace neugeut::service::functions;
using namespace neugeut::service::functions::sources;
using nlohmann::json;

namespace {

TEST(Upbit, TickersAndDailyCandles) {
    auto quotes = parse_upbit_tickers(R"([
      {"market":"KRW-BTC","trade_date":"20251120","trade_time":"031502","trade_date_kst":"20251120",
       "trade_time_kst":"121502","trade_timestamp":1763608502000,"opening_price":134500000,
       "high_price":136000000,"low_price":133800000,"trade_price":135250000,"prev_closing_price":134500000,
       "change":"RISE","change_price":750000,"change_rate":0.0055762082,"signed_change_price":750000,
       "signed_change_rate":0.0055762082,"trade_volume":0.001,"acc_trade_price":1.2e11,
       "acc_trade_price_24h":2.5e11,"acc_trade_volume":890.1,"acc_trade_volume_24h":1800.2,
       "highest_52_week_price":163325000,"highest_52_week_date":"2025-10-06",
       "lowest_52_week_price":99000000,"lowest_52_week_date":"2025-04-07","timestamp":1763608502123},
      {"market":"KRW-XRP","trade_date":"20251120","trade_price":3120,"signed_change_rate":-0.0125}])");
    ASSERT_TRUE(quotes.has_value());
    EXPECT_EQ(quotes->at("KRW-BTC").price, 135250000);
    EXPECT_EQ(quotes->at("KRW-BTC").change_pct, 0.56);
    EXPECT_EQ(quotes->at("KRW-BTC").date, "2025-11-20");
    EXPECT_EQ(quotes->at("KRW-XRP").change_pct, -1.25);

    auto candles = parse_upbit_candles(R"([
      {"market":"KRW-BTC","candle_date_time_utc":"2025-11-20T00:00:00","candle_date_time_kst":"2025-11-20T09:00:00",
       "opening_price":134500000,"high_price":136000000,"low_price":133800000,"trade_price":135250000,
       "timestamp":1763608502123,"candle_acc_trade_price":1.2e11,"candle_acc_trade_volume":890.1,
       "prev_closing_price":134500000,"change_price":750000,"change_rate":0.0055},
      {"market":"KRW-BTC","candle_date_time_utc":"2025-11-19T00:00:00","opening_price":133000000,
       "high_price":135000000,"low_price":132000000,"trade_price":134500000,"candle_acc_trade_volume":1500}])");
    ASSERT_TRUE(candles.has_value());
    ASSERT_EQ(candles->size(), 2u);
    EXPECT_EQ((*candles)[0].date, "2025-11-20");
    EXPECT_EQ((*candles)[1].close, 134500000);
    EXPECT_EQ((*candles)[0].volume, 890.1);

    // Upbit's error object, a price missing, a bar without its date: never taken as data.
    for (const char* body : {R"({"error":{"name":"404","message":"Code not found"}})",
                             R"([{"market":"KRW-BTC","trade_date":"20251120"}])", "<html>점검 중</html>"})
        EXPECT_EQ(parse_upbit_tickers(body).error().problem, SourceProblem::BadAnswer) << body;
    EXPECT_FALSE(
        parse_upbit_candles(R"([{"opening_price":1,"high_price":1,"low_price":1,"trade_price":1}])"));
}

TEST(TwelveData, QuotesSeriesAndErrorObjects) {
    json single = json::parse(R"({"symbol":"AAPL","name":"Apple Inc","exchange":"NASDAQ","mic_code":"XNGS",
      "currency":"USD","datetime":"2025-11-19","timestamp":1763582400,"open":"265.52","high":"272.21",
      "low":"265.50","close":"268.56000","volume":"40424500","previous_close":"267.44000","change":"1.12000",
      "percent_change":"0.41879","average_volume":"45000000","is_market_open":false,
      "fifty_two_week":{"low":"169.21","high":"277.32","range":"169.21 - 277.32"}})");
    auto one = parse_twelve_data_quotes(single);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->at("AAPL").price, 268.56);
    EXPECT_EQ(one->at("AAPL").change_pct, 0.42);
    EXPECT_EQ(one->at("AAPL").date, "2025-11-19");

    // Several symbols: keyed by symbol, an unknown one answering its own error object.
    json batch = {
        {"TSLA",
         {{"symbol", "TSLA"}, {"close", "401.25"}, {"percent_change", "-2.5"}, {"datetime", "2025-11-19"}}},
        {"XXXX", {{"code", 404}, {"message", "**symbol** not found: XXXX"}, {"status", "error"}}}};
    auto many = parse_twelve_data_quotes(batch);
    ASSERT_TRUE(many.has_value());
    EXPECT_EQ(many->size(), 1u);
    EXPECT_EQ(many->at("TSLA").change_pct, -2.5);

    const struct {
        int code;
        SourceProblem problem;
    } errors[] = {{401, SourceProblem::Refused},
                  {403, SourceProblem::Refused},
                  {404, SourceProblem::Unknown},
                  {429, SourceProblem::RateLimited},
                  {500, SourceProblem::Unreachable}};
    for (const auto& e : errors) {
        json body = {{"code", e.code},
                     {"message", "You have run out of API credits for the current minute."},
                     {"status", "error"}};
        auto failure = parse_twelve_data_quotes(body);
        ASSERT_FALSE(failure.has_value()) << e.code;
        EXPECT_EQ(failure.error().problem, e.problem) << e.code;
    }

    json series = json::parse(R"({"meta":{"symbol":"AAPL","interval":"1day","currency":"USD",
      "exchange_timezone":"America/New_York","exchange":"NASDAQ","mic_code":"XNGS","type":"Common Stock"},
      "values":[{"datetime":"2025-11-19","open":"265.52","high":"272.21","low":"265.50","close":"268.56","volume":"40424500"},
                {"datetime":"2025-11-18","open":"269.99","high":"270.71","low":"265.32","close":"267.44","volume":"45677300"}],
      "status":"ok"})");
    auto bars = parse_twelve_data_series(series);
    ASSERT_TRUE(bars.has_value());
    ASSERT_EQ(bars->size(), 2u);
    EXPECT_EQ(bars->front().date, "2025-11-18"); // oldest first
    EXPECT_EQ(bars->back().close, 268.56);
    // A range without trading days is nothing, not a failure.
    auto empty = parse_twelve_data_series(json{
        {"code", 400},
        {"message", "No data is available on the specified dates. Try setting different start/end dates."},
        {"status", "error"}});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(Ecb, WonPerDollarFromTheEuroRates) {
    auto rate = parse_ecb_daily(R"(<?xml version="1.0" encoding="UTF-8"?>
<gesmes:Envelope xmlns:gesmes="http://www.gesmes.org/xml/2002-08-01" xmlns="http://www.ecb.int/vocabulary/2002-08-01/eurofxref">
	<gesmes:subject>Reference rates</gesmes:subject>
	<gesmes:Sender>
		<gesmes:name>European Central Bank</gesmes:name>
	</gesmes:Sender>
	<Cube>
		<Cube time='2025-11-19'>
			<Cube currency='USD' rate='1.1580'/>
			<Cube currency='JPY' rate='180.20'/>
			<Cube currency='KRW' rate='1697.39'/>
			<Cube currency='ZAR' rate='19.9347'/>
		</Cube>
	</Cube>
</gesmes:Envelope>)");
    ASSERT_TRUE(rate.has_value());
    EXPECT_EQ(rate->won_per_dollar, 1465.79); // 1697.39 / 1.1580, two decimals
    EXPECT_EQ(rate->date, "2025-11-19");
    auto doubled = parse_ecb_daily(
        R"(<Cube time="2025-11-18"><Cube currency="KRW" rate="1700"/><Cube currency="USD" rate="1.25"/></Cube>)");
    ASSERT_TRUE(doubled.has_value());
    EXPECT_EQ(doubled->won_per_dollar, 1360);
    for (const char* xml :
         {"<Cube time='2025-11-19'><Cube currency='USD' rate='1.1580'/></Cube>",
          "<Cube time='2025-11-19'><Cube currency='USD' rate='0'/><Cube currency='KRW' rate='1700'/></Cube>",
          "<html>Service unavailable</html>"})
        EXPECT_FALSE(parse_ecb_daily(xml).has_value()) << xml;
}

TEST(Finnhub, CompanyNewsItems) {
    auto articles = parse_finnhub_news(R"json([
      {"category":"company","datetime":1763560800,"headline":"Apple to report quarterly earnings next week",
       "id":137000001,"image":"https://image.example/a.jpg","related":"AAPL","source":"Yahoo",
       "summary":"Apple Inc. will report results on Thursday.","url":"https://finnhub.io/api/news?id=abc"},
      {"category":"company","datetime":1763550000,"headline":"No address","id":2,"related":"AAPL","source":"X","url":""},
      {"category":"company","datetime":1763540000,"headline":"A script","id":3,"related":"AAPL","source":"X",
       "url":"javascript:alert(1)"}])json");
    ASSERT_TRUE(articles.has_value());
    ASSERT_EQ(articles->size(), 1u);
    EXPECT_EQ(articles->front().published_at, 1763560800000);
    EXPECT_EQ(articles->front().source, "Yahoo");
    EXPECT_EQ(articles->front().id, "137000001");
    EXPECT_FALSE(parse_finnhub_news(R"({"error":"Invalid API key."})").has_value());
}

// An answer of another shape or with values no market can give is that source's failure: never a throw
// (which would end the service), never a price taken as real.
TEST(SourceAnswers, WrongTypesAndImplausibleValuesAreBadAnswers) {
    const char* tickers[] = {
        R"([{"market":"KRW-BTC","trade_date":20251120,"trade_price":135250000}])",
        R"([{"market":"KRW-BTC","trade_date":["20251120"],"trade_price":135250000}])",
        R"([{"market":7,"trade_date":"20251120","trade_price":135250000}])",
        R"([5])",
        R"([{"market":"KRW-BTC","trade_date":"20251120","trade_price":-135250000}])",
        R"([{"market":"KRW-BTC","trade_date":"20251120","trade_price":1e308}])",
        R"([{"market":"KRW-BTC","trade_date":"20251120","trade_price":2e12}])",
        R"([{"market":"KRW-BTC","trade_date":"99991231","trade_price":135250000}])",
        R"([{"market":"KRW-BTC","trade_date":"20251120","trade_price":135250000,"signed_change_rate":1e308}])",
        R"([{"market":"KRW-BTC","trade_date":"20251120","trade_price":135250000,"signed_change_rate":-2}])",
    };
    for (const char* body : tickers) {
        auto quotes = parse_upbit_tickers(body);
        ASSERT_FALSE(quotes.has_value()) << body;
        EXPECT_EQ(quotes.error().problem, SourceProblem::BadAnswer) << body;
    }
    std::string bar = R"("opening_price":100,"high_price":120,"low_price":90,"trade_price":110)";
    const std::string candles[] = {
        R"([{"candle_date_time_utc":20251120,)" + bar + "}]",
        R"([{"candle_date_time_utc":{"day":"2025-11-20"},)" + bar + "}]",
        R"([{"candle_date_time_utc":"2025-11-20T00:00:00","opening_price":-100,"high_price":120,"low_price":-150,"trade_price":110}])",
        R"([{"candle_date_time_utc":"2025-11-20T00:00:00","opening_price":100,"high_price":80,"low_price":90,"trade_price":85}])",
        R"([{"candle_date_time_utc":"2025-11-20T00:00:00","opening_price":100,"high_price":1e308,"low_price":90,"trade_price":110}])",
        R"([{"candle_date_time_utc":"2025-11-20T00:00:00",)" + bar + R"(,"candle_acc_trade_volume":-1}])",
        R"([{"candle_date_time_utc":"2025-11-20T00:00:00","opening_price":130,"high_price":120,"low_price":90,"trade_price":110}])",
        R"([{"candle_date_time_utc":"1969-12-31T00:00:00",)" + bar + "}]",
    };
    for (const auto& body : candles) {
        auto read = parse_upbit_candles(body);
        ASSERT_FALSE(read.has_value()) << body;
        EXPECT_EQ(read.error().problem, SourceProblem::BadAnswer) << body;
    }

    const char* quotes[] = {
        R"({"symbol":"AAPL","close":"268.56","datetime":20251119})",
        R"({"symbol":"AAPL","close":"268.56","datetime":"2025-11-19","percent_change":"1e308"})",
        R"({"symbol":"AAPL","close":"-268.56","datetime":"2025-11-19"})",
        R"({"symbol":"AAPL","close":"1e308","datetime":"2025-11-19"})",
        R"({"symbol":"AAPL","close":2e7,"datetime":"2025-11-19"})",
        R"({"symbol":"AAPL","close":"268.56","datetime":"3000-01-01"})",
        R"({"AAPL":5,"TSLA":{"close":"401.25","datetime":"2025-11-19"}})",
        R"({"AAPL":{"close":"268.56","datetime":["2025-11-19"]}})",
    };
    for (const char* body : quotes) {
        auto read = parse_twelve_data_quotes(json::parse(body));
        ASSERT_FALSE(read.has_value()) << body;
        EXPECT_EQ(read.error().problem, SourceProblem::BadAnswer) << body;
    }
    // Error objects of another shape are still errors, whatever their code and message hold.
    for (const char* body : {R"({"code":"E500","message":"Internal error","status":"error"})",
                             R"({"code":500,"message":["Internal","error"],"status":"error"})",
                             R"({"code":{"n":1},"message":null,"status":"error"})"}) {
        EXPECT_FALSE(parse_twelve_data_quotes(json::parse(body)).has_value()) << body;
        EXPECT_FALSE(parse_twelve_data_series(json::parse(body)).has_value()) << body;
    }
    EXPECT_FALSE(parse_twelve_data_quotes(json::parse(R"({"status":7,"symbol":"AAPL"})")).has_value());
    const char* series[] = {
        R"({"values":[{"datetime":20251119,"open":"1","high":"2","low":"0.5","close":"1.5"}]})",
        R"({"values":[{"datetime":"2025-11-19","open":"1","high":"0.5","low":"2","close":"1.5"}]})",
        R"({"values":[{"datetime":"2025-11-19","open":"-1","high":"2","low":"-3","close":"1.5"}]})",
        R"({"values":[{"datetime":"2025-11-19","open":"1","high":"1e308","low":"0.5","close":"1.5"}]})",
        R"({"values":{"datetime":"2025-11-19"}})",
    };
    for (const char* body : series) {
        auto read = parse_twelve_data_series(json::parse(body));
        ASSERT_FALSE(read.has_value()) << body;
        EXPECT_EQ(read.error().problem, SourceProblem::BadAnswer) << body;
    }

    const struct {
        const char* usd;
        const char* krw;
        const char* day;
    } rates[] = {
        {"1e-300", "1e300", "2025-11-19"}, // past any double
        {"1e-10", "1700", "2025-11-19"},   // won per dollar in the trillions
        {"1.158", "10", "2025-11-19"},     // under ten won a dollar
        {"1.158", "1697.39", "2999-11-19"},
    };
    for (const auto& r : rates) {
        std::string xml = std::string("<Cube time='") + r.day + "'><Cube currency='USD' rate='" + r.usd +
                          "'/><Cube currency='KRW' rate='" + r.krw + "'/></Cube>";
        auto read = parse_ecb_daily(xml);
        ASSERT_FALSE(read.has_value()) << xml;
        EXPECT_EQ(read.error().problem, SourceProblem::BadAnswer) << xml;
    }
}

TEST(SourceAnswers, FinnhubItemsWithImpossibleTimesAreLeftOut) {
    auto articles = parse_finnhub_news(R"([
      {"datetime":1763560800,"headline":"Kept","url":"https://a.example/1","id":"not a number"},
      {"datetime":"1763560800","headline":"Time as text","url":"https://a.example/2"},
      {"datetime":1e15,"headline":"Year 31690708","url":"https://a.example/3"},
      {"datetime":1e308,"headline":"Past any integer","url":"https://a.example/4"},
      {"datetime":32503680000,"headline":"Year 3000","url":"https://a.example/5"},
      {"datetime":0,"headline":"No time","url":"https://a.example/6"},
      {"datetime":[1],"headline":["not text"],"url":"https://a.example/7"}])");
    ASSERT_TRUE(articles.has_value());
    std::vector<std::string> kept;
    for (const auto& article : *articles)
        kept.push_back(article.headline);
    EXPECT_EQ(kept, (std::vector<std::string>{"Kept", "Time as text", "No time"}));
    EXPECT_EQ(articles->front().published_at, 1763560800000);
    EXPECT_EQ(articles->front().id, "");
    EXPECT_EQ(articles->back().published_at, std::nullopt);
}

TEST(Lane, AThrowingJobIsReportedAndTheLaneGoesOn) {
    net::Lane lane("test", 1);
    std::promise<int> after;
    lane.post([](const std::atomic<bool>&) { throw std::runtime_error("a source's reading went wrong"); });
    lane.post([&](const std::atomic<bool>&) { after.set_value(7); });
    EXPECT_EQ(after.get_future().get(), 7);
}

TEST(NewsRules, RelevanceEventsAndRepeats) {
    const auto& apple = *market::catalog_instrument(101);
    const auto& meta = *market::catalog_instrument(107);
    const struct {
        const market::CatalogInstrument* instrument;
        const char* headline;
        const char* summary;
        bool relevant;
        const char* importance;
        const char* event;
    } cases[] = {
        {&apple, "Apple's quarterly earnings beat estimates", "", true, "high", "earnings"},
        {&apple, "APPLE SHARES SLIP", "", true, "normal", nullptr},
        {&apple, "Pineapple prices rise in Asia", "", false, "normal", nullptr},
        {&apple, "Tech stocks mixed", "Shares of Apple rose. Others fell.", true, "normal", nullptr},
        {&apple, "Tech stocks mixed", "Stocks fell. Apple later recovered.", false, "normal", nullptr},
        {&apple, "AAPL: analyst upgrades to buy", "", true, "normal", "rating"},
        {&meta, "A meta view of the market", "", false, "normal", nullptr},
        {&meta, "Meta faces antitrust lawsuit", "", true, "high", "legal"},
        {market::catalog_instrument(1), "Spot bitcoin ETF sees record inflows", "", true, "high", "listing"},
        {&apple, "apple growers brace for frost", "", true, "normal", nullptr}, // a rule, not understanding
        {market::catalog_instrument(1), "Bitcoin slips below $90,000", "", true, "normal", nullptr},
    };
    for (const auto& c : cases) {
        Article article;
        article.headline = c.headline;
        article.summary = c.summary;
        auto marks = mark_article(*c.instrument, article);
        EXPECT_EQ(marks.relevant, c.relevant) << c.headline;
        EXPECT_EQ(marks.importance, c.importance) << c.headline;
        EXPECT_EQ(marks.event, c.event ? std::optional<std::string>(c.event) : std::nullopt) << c.headline;
    }

    const struct {
        const char* a;
        const char* b;
        bool same;
    } stories[] = {
        {"Tesla deliveries beat estimates", "Tesla Deliveries Beat Estimates!", true},
        {"Tesla deliveries beat estimates in third quarter", "Tesla deliveries beat estimates in 3rd quarter",
         true},
        {"Tesla deliveries beat estimates", "Tesla deliveries miss estimates", false},
        {"Tesla up", "Tesla up today", false}, // too short to call a near copy
    };
    for (const auto& s : stories)
        EXPECT_EQ(same_story(s.a, s.b), s.same) << s.a << " / " << s.b;
}

TEST(DataDragon, ChampionsSpellsAndTheModesItems) {
    EXPECT_EQ(latest_dragon_version(R"(["15.23.1","15.22.1","lolpatch_3.7"])"), "15.23.1");
    for (const char* hostile : {R"(["../../etc"])", R"(["15.23.1/x"])", R"([])", R"({"v":"1"})"})
        EXPECT_EQ(latest_dragon_version(hostile), std::nullopt) << hostile;

    std::string full = R"({"type":"champion","format":"full","version":"15.23.1","data":{
      "MonkeyKing":{"id":"MonkeyKing","key":"62","name":"오공","title":"원숭이 왕","tags":["Fighter","Tank"],
        "passive":{"name":"돌 피부","description":"오공이 <attention>방어력</attention>을 얻습니다."},
        "spells":[{"id":"MonkeyKingDoubleAttack","name":"파쇄격","description":"다음 공격이 <physicalDamage>추가 피해</physicalDamage>를 줍니다.","cooldown":[9,8.5,8,7.5,7]},
                  {"id":"MonkeyKingDecoy","name":"전사의 책략","description":"분신을 남깁니다.","cooldown":[22,20,18,16,14]},
                  {"id":"MonkeyKingNimbus","name":"근두운 급습","description":"돌진합니다.","cooldown":[8,7.5,7,6.5,6]},
                  {"id":"MonkeyKingSpinToWin","name":"선풍각","description":"회전합니다.<br>적을 띄웁니다.","cooldown":[110,100,90]}]},
      "Ahri":{"id":"Ahri","key":"103","name":"아리","tags":["Mage"],"passive":{"name":"정기 흡수","description":"회복합니다."},
        "spells":[{"name":"현혹의 구슬","description":"구슬","cooldown":[7,7,7,7,7]},{"name":"여우불","description":"불","cooldown":[9,8,7,6,5]},
                  {"name":"매혹","description":"매혹","cooldown":[12,12,12,12,12]},{"name":"혼령 질주","description":"질주","cooldown":[130,115,100]}]}}})";
    std::string english =
        R"({"type":"champion","version":"15.23.1","data":{"MonkeyKing":{"id":"MonkeyKing","name":"Wukong"},"Ahri":{"id":"Ahri","name":"Ahri"}}})";
    std::string items = R"({"type":"item","version":"15.23.1","data":{
      "1001":{"name":"장화","description":"<mainText><stats>이동 속도 <attention>25</attention></stats></mainText>","gold":{"base":300,"purchasable":true,"total":300,"sell":210},"maps":{"11":true,"12":true,"30":false}},
      "3089":{"name":"라바돈의 죽음모자","description":"<mainText>주문력</mainText>","gold":{"base":1100,"purchasable":true,"total":3600,"sell":2520},"maps":{"11":true,"12":true}},
      "223089":{"name":"라바돈의 죽음모자","description":"아레나","gold":{"total":3600,"purchasable":true},"maps":{"12":true,"30":true}},
      "3513":{"name":"전령의 눈","description":"","gold":{"total":0,"purchasable":false},"maps":{"11":true,"12":false}},
      "7003":{"name":"오른의 걸작","description":"","gold":{"total":3300,"purchasable":true},"requiredAlly":"Ornn","maps":{"12":true}},
      "3600":{"name":"상점에 없음","description":"","gold":{"total":10,"purchasable":true},"inStore":false,"maps":{"12":true}},
      "3330":{"name":"허수아비","description":"","gold":{"total":0,"purchasable":true},"requiredChampion":"FiddleSticks","maps":{"12":true}}}})";
    auto data = parse_dragon_data("15.23.1", full, english, items);
    ASSERT_TRUE(data.has_value()) << data.error().message;
    ASSERT_EQ(data->champions.size(), 2u);
    EXPECT_EQ(data->champions[0].name, "아리"); // Korean name order
    const auto& wukong = data->champions[1];
    EXPECT_EQ(wukong.id, "MonkeyKing");
    EXPECT_EQ(wukong.name_en, "Wukong");
    ASSERT_EQ(wukong.spells.size(), 4u);
    EXPECT_EQ(wukong.spells[3].key, "R");
    EXPECT_EQ(wukong.spells[3].cooldown, (std::vector<double>{110, 100, 90}));
    EXPECT_EQ(wukong.spells[0].desc, "다음 공격이 <physicalDamage>추가 피해</physicalDamage>를 줍니다.");
    EXPECT_EQ(wukong.passive_name, "돌 피부");
    std::vector<std::string> shop;
    for (const auto& item : data->items)
        shop.push_back(item.name + " " + std::to_string(item.gold));
    EXPECT_EQ(shop, (std::vector<std::string>{"장화 300", "라바돈의 죽음모자 3600"}));

    auto kept = dragon_from_cache(dragon_cache_body(*data));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(dragon_cache_body(*kept), dragon_cache_body(*data));
    EXPECT_FALSE(dragon_from_cache(R"({"version":"1","champions":[{"id":1}]})").has_value());
    EXPECT_FALSE(
        parse_dragon_data("15.23.1", R"({"data":{"Ahri":{"name":"아리","spells":[]}}})", english, items));
}

TEST(DataDragon, WrongTypesAreLeftOutAndFilesPastTheRealOnesRefused) {
    auto champion = [](const std::string& name, const std::string& desc) {
        json spells = json::array();
        for (int k = 0; k < 4; ++k)
            spells.push_back(
                {{"name", name + std::to_string(k)}, {"description", desc}, {"cooldown", {8, 7}}});
        return json{{"name", name}, {"tags", {"Mage"}}, {"spells", spells}};
    };
    auto file = [](json data) { return json{{"data", std::move(data)}}.dump(); };
    std::string full = file({{"Ahri", champion("아리", "구슬")},
                             {"Odd",
                              {{"name", "이상한"},
                               {"tags", "Mage"},
                               {"passive", "돌 피부"},
                               {"spells", {1, "W", {{"cooldown", "8"}}, {{"cooldown", {1e308, -1, 5}}}}}}}});
    std::string english = file({{"Ahri", {{"name", "Ahri"}}}, {"Odd", 5}});
    auto item = [](json maps, json gold) {
        return json{
            {"name", "아이템"}, {"description", ""}, {"maps", std::move(maps)}, {"gold", std::move(gold)}};
    };
    json shop = {{"1001", item({{"12", "true"}}, {{"purchasable", true}, {"total", 300}})},
                 {"1002", item({{"12", true}}, {{"purchasable", "yes"}, {"total", 300}})},
                 {"1003", item({{"12", true}}, "lots")},
                 {"1004", item({true}, {{"purchasable", true}, {"total", 300}})},
                 {"1005", item({{"12", true}}, {{"purchasable", true}, {"total", "300"}})}};
    shop["1006"] = item({{"12", true}}, {{"purchasable", true}, {"total", 3600}});
    shop["1006"]["name"] = "라바돈의 죽음모자";
    auto data = parse_dragon_data("15.23.1", full, english, file(shop));
    ASSERT_TRUE(data.has_value()) << data.error().message;
    ASSERT_EQ(data->champions.size(), 2u);
    const auto& odd = data->champions[1];
    EXPECT_EQ(odd.name_en, "Odd"); // its English entry is no object: the game's name stands in
    EXPECT_TRUE(odd.tags.empty());
    EXPECT_EQ(odd.spells[0].name, "");
    EXPECT_EQ(odd.spells[3].cooldown, std::vector<double>{5});
    std::vector<std::string> listed;
    for (const auto& i : data->items)
        listed.push_back(i.name + " " + std::to_string(i.gold));
    // A "true" in text is not true, and a price in text is no price.
    EXPECT_EQ(listed, (std::vector<std::string>{"아이템 0", "라바돈의 죽음모자 3600"}));

    json many = json::object();
    for (int i = 0; i < 501; ++i)
        many["C" + std::to_string(i)] = champion("챔피언" + std::to_string(i), "");
    std::string items = file({{"1001", item({{"12", true}}, {{"purchasable", true}, {"total", 300}})}});
    const struct {
        std::string full, items;
    } refused[] = {
        {file(many), items},
        {file({{"Ahri", champion("아리", std::string(9000, 'x'))}}), items},
        {file({{"Ahri", champion(std::string(200, 'x'), "")}}), items},
        {full, file({{"1001", item({{"12", true}}, {{"purchasable", true}, {"total", 1e300}})}})},
        {full, file({{"1001", item({{"12", true}}, {{"purchasable", true}, {"total", -300}})}})},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(parse_dragon_data("15.23.1", r.full, english, r.items).has_value())
            << r.full.substr(0, 80) << " " << r.items.substr(0, 80);
}

TEST(RateLimit, KeepsToTheTierAndHoldsOffAfterARefusal) {
    using namespace std::chrono_literals;
    net::RateLimit minute(8, 60s);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(minute.take(1, 0s)) << i;
    EXPECT_FALSE(minute.take(1, 0s));
    net::RateLimit daily(100, 1ms, 3);
    EXPECT_TRUE(daily.take(3, 0s));
    EXPECT_FALSE(daily.take(1, 1s)); // the day's share is gone, however long one would wait
    net::RateLimit paused(10, 1s);
    paused.pause_for(1h);
    EXPECT_FALSE(paused.take(1, 10ms));
}

TEST(HttpClient, MessagesNeverRepeatTheQuery) {
    EXPECT_EQ(net::origin_of("https://api.twelvedata.com/quote?symbol=AAPL&apikey=secret"),
              "https://api.twelvedata.com");
    EXPECT_EQ(net::origin_of("http://user:pass@127.0.0.1:8080/x"), "http://127.0.0.1:8080");
    EXPECT_EQ(net::query_escape("2025-11-20T00:00:00Z"), "2025-11-20T00%3A00%3A00Z");
    // Nothing listens on port 1: a refused connection is Unreachable, and says only where.
    auto reply = net::fetch(
        net::HttpRequest{"http://127.0.0.1:1/x?token=secret", {}, std::chrono::milliseconds(2000)});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().kind, net::FetchFailure::Unreachable);
    EXPECT_EQ(reply.error().message.find("secret"), std::string::npos);
    // A source that repeats the key in its error text does not get it onto the service's output.
    auto echoed = without_key({SourceProblem::Refused, "bad key k-123 (k-123)"}, "k-123");
    EXPECT_EQ(echoed.message, "bad key … (…)");
}

} // namespace
