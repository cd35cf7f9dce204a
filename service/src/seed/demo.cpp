#include "seed/demo.hpp"

#include "crypto.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "functions/market/instrument_catalog.hpp"
#include "functions/market/market_store.hpp"
#include "rpc/procedures.hpp"

#include <nlohmann/json.hpp>

#include <set>

namespace neugeut::service::seed {

namespace {

using nlohmann::json;

constexpr int SEOUL = 9 * 60;

struct Seeder {
    rest::Executor& executor;
    rest::Caller caller;
    Millis now;
    std::string today;

    // An instant on a day some days back, at a Seoul wall-clock time.
    std::string at(int days_ago, int hour, int minute = 0) const {
        Millis midnight = *parse_instant(add_days(today, -days_ago)) - SEOUL * 60000LL;
        return format_instant(midnight + (hour * 60 + minute) * 60000LL);
    }
    std::string day(int days_ago) const { return add_days(today, -days_ago); }

    // Rows of a shared table may be there from an earlier seeding: those are brought up to date on the
    // unique columns given.
    ApiResult<std::vector<std::string>> insert(const std::string& table, const json& rows,
                                               std::vector<std::string> merge_on = {}) {
        rest::Query query;
        query.select.push_back(rest::SelectItem{rest::SelectItem::Kind::Star, {}, {}, {}});
        rest::WriteOptions options;
        if (!merge_on.empty()) {
            query.on_conflict = std::move(merge_on);
            options.resolution = rest::Resolution::MergeDuplicates;
        }
        options.trusted = true;
        options.missing_default = true;
        const db::Table& t = *db::Schema::instance().table(table);
        auto ids = NEUGEUT_TRY(executor.insert(t, rows, query, options, caller));
        auto rendered = NEUGEUT_TRY(executor.render(t, query, ids, caller));
        std::vector<std::string> out;
        for (const auto& row : rendered) {
            json parsed = json::parse(row);
            out.push_back(parsed.contains("id") ? (parsed["id"].is_string() ? parsed["id"].get<std::string>()
                                                                            : parsed["id"].dump())
                                                : std::string());
        }
        return out;
    }

    ApiResult<void> profile() {
        rest::Query query;
        rest::Filter filter;
        filter.column = "id";
        filter.value = caller.user_id;
        query.filters.push_back(filter);
        json changes = {
            {"nickname", "민수"},
            {"honorific", "hyung"},
            {"interests", {"diet", "workout", "invest", "game", "fashion"}},
            {"briefing_time", "07:30"},
            {"onboarded_at", format_instant(now)},
            {"autosave", true},
            {"birth_year", 1994},
            {"spice_level", 2},
            {"sex", "male"},
            {"timezone", "Asia/Seoul"},
            {"diet_goal", "감량"},
            {"diet_restrictions", {"매운 음식 적게"}},
            {"workout_experience", "중급"},
            {"workout_days_per_week", 3},
            {"workout_place", "헬스장"},
            {"notifications", {{"kakao", true}, {"briefing", true}}},
            {"ledger_month_start", 1},
            {"updated_at", format_instant(now)},
        };
        NEUGEUT_TRY(executor.update(*db::Schema::instance().table("profiles"), changes, query, caller));
        return {};
    }

    ApiResult<void> briefings() {
        json rows = json::array({
            {{"kind", "daily"},
             {"date", day(0)},
             {"status", "sent"},
             {"send_result", "sent"},
             {"facts", {{"serious", false}, {"weather", "맑음"}}},
             {"created_at", at(0, 7, 30)},
             {"text", "형, 오늘은 좀 쌀쌀하대. 겉옷 챙겨서 나가자\n"
                      "- 어제는 1,980kcal 먹었어. 목표 안쪽이라 잘했어\n"
                      "- 이번 주 운동 3번째 날이야. 오늘은 상체 어때?\n"
                      "- 비트코인이 어제보다 조금 올랐어\n"
                      "- 오늘 올라오는 웹툰: 화산귀환, 나노마신"}},
            {{"kind", "daily"},
             {"date", day(1)},
             {"status", "sent"},
             {"send_result", "no_consent"},
             {"facts", {{"serious", false}}},
             {"created_at", at(1, 7, 30)},
             {"text", "어제는 푹 잤어? 오늘은 비 소식 있으니까 우산 챙겨\n- 점심은 가볍게 먹자\n"
                      "- 이번 달 식비가 예산의 절반을 넘었어"}},
            {{"kind", "weekly"},
             {"date", day(2)},
             {"status", "sent"},
             {"text", "주간 정리는 폰에서 볼 수 있어"}},
        });
        NEUGEUT_TRY(insert("briefings", rows));
        return {};
    }

    ApiResult<void> diet() {
        NEUGEUT_TRY(insert("diet_profile", {{"height_cm", 174},
                                            {"weight_kg", 72.5},
                                            {"activity", "moderate"},
                                            {"target_kcal", 2200},
                                            {"target_carbs_g", 250},
                                            {"target_protein_g", 130},
                                            {"target_fat_g", 70},
                                            {"targets_source", "onboarding"}}));
        struct Meal {
            const char* name;
            int kcal, protein, carbs, fat, hour;
        };
        const Meal meals[] = {
            {"그릭요거트랑 바나나", 320, 18, 45, 8, 8}, {"제육볶음 정식", 850, 32, 95, 32, 12},
            {"닭가슴살 샐러드", 450, 38, 25, 18, 19},   {"김치찌개랑 공깃밥", 720, 28, 90, 24, 12},
            {"연어 포케", 610, 34, 70, 20, 19},         {"아메리카노랑 베이글", 380, 12, 60, 9, 9},
            {"순두부찌개", 560, 26, 55, 24, 13},        {"치킨 두 조각", 520, 30, 20, 34, 21},
        };
        json rows = json::array();
        for (int d = 0; d < 7; ++d) {
            if (d == 2)
                continue; // a day without records, so the chart shows a gap
            for (int m = 0; m < (d == 0 ? 2 : 3); ++m) {
                const Meal& meal = meals[(d * 3 + m) % 8];
                rows.push_back({{"eaten_on", day(d)},
                                {"eaten_at", at(d, meal.hour)},
                                {"name", meal.name},
                                {"kcal", meal.kcal},
                                {"protein_g", meal.protein},
                                {"carbs_g", meal.carbs},
                                {"fat_g", meal.fat}});
            }
        }
        NEUGEUT_TRY(insert("meal_logs", rows));
        NEUGEUT_TRY(insert("weight_logs", json::array({{{"measured_on", day(6)}, {"weight_kg", 73.1}},
                                                       {{"measured_on", day(3)}, {"weight_kg", 72.8}},
                                                       {{"measured_on", day(0)}, {"weight_kg", 72.5}}})));
        return {};
    }

    ApiResult<void> workouts() {
        struct Exercise {
            const char* id;
            double weight;
            int reps;
        };
        const std::vector<std::vector<Exercise>> plans = {
            {{"squat", 60, 8}, {"leg_press", 120, 10}, {"lunge", 16, 12}},
            {{"bench_press", 50, 8}, {"overhead_press", 32.5, 8}, {"lat_pulldown", 45, 10}},
            {{"deadlift", 80, 5}, {"barbell_row", 50, 8}, {"plank", 0, 60}},
        };
        const int days_ago[] = {6, 4, 1};
        for (int s = 0; s < 3; ++s) {
            auto ids = NEUGEUT_TRY(insert("workout_sessions", {{"started_at", at(days_ago[s], 19)},
                                                               {"finished_at", at(days_ago[s], 20, 10)},
                                                               {"title", s == 0   ? "하체"
                                                                         : s == 1 ? "상체"
                                                                                  : "등"}}));
            json sets = json::array();
            int number = 0;
            for (const auto& exercise : plans[s]) {
                sets.push_back({{"session_id", ids[0]},
                                {"exercise_id", exercise.id},
                                {"weight_kg", exercise.weight * 0.6},
                                {"reps", exercise.reps},
                                {"is_warmup", true},
                                {"done", true},
                                {"set_no", ++number}});
                for (int k = 0; k < 3; ++k)
                    sets.push_back({{"session_id", ids[0]},
                                    {"exercise_id", exercise.id},
                                    {"weight_kg", exercise.weight},
                                    {"reps", exercise.reps},
                                    {"is_warmup", false},
                                    {"done", k < 3},
                                    {"set_no", ++number}});
            }
            NEUGEUT_TRY(insert("workout_sets", sets));
        }
        // A session still running counts nowhere until it finishes.
        NEUGEUT_TRY(insert("workout_sessions", {{"started_at", at(0, 7)}, {"title", "아침 유산소"}}));
        return {};
    }

    ApiResult<void> ledger() {
        struct Entry {
            int days_ago;
            const char* kind;
            int amount;
            const char* category;
            const char* memo;
            const char* source;
        };
        const Entry entries[] = {
            {0, "expense", 2400, "카페·간식", "편의점 우유", "manual"},
            {0, "expense", 4800, "카페·간식", "아메리카노", "manual"},
            {1, "expense", 1450, "교통", "지하철", "manual"},
            {1, "expense", 32000, "식비", "친구랑 저녁", "manual"},
            {2, "expense", 39000, "쇼핑", "운동 양말", "manual"},
            {3, "expense", 12500, "생활", "세제랑 휴지", "chat"},
            {4, "expense", 15000, "문화·여가", "영화", "manual"},
            {5, "expense", 6500, "카페·간식", "케이크", "manual"},
            {6, "expense", 8900, "식비", "김밥이랑 라면", "chat"},
            {8, "expense", 550000, "주거·통신", "월세", "manual"},
            {9, "expense", 69000, "주거·통신", "휴대폰 요금", "manual"},
            {11, "expense", 25000, "의료", "치과 검진", "manual"},
            {12, "income", 150000, "부수입", "중고 거래", "manual"},
            {14, "expense", 50000, "경조사", "친구 결혼 축의금", "manual"},
            {16, "expense", 11000, "식비", nullptr, "chat"},
            {20, "income", 3200000, "월급", "10월 월급", "manual"},
            {24, "expense", 18000, "식비", "점심 회식", "manual"},
            {33, "expense", 42000, "쇼핑", "셔츠", "manual"},
            {38, "income", 3200000, "월급", "지난달 월급", "manual"},
            {40, "expense", 7200, "카페·간식", "빙수", "manual"},
        };
        json rows = json::array();
        for (const auto& e : entries)
            rows.push_back({{"kind", e.kind},
                            {"amount_krw", e.amount},
                            {"category", e.category},
                            {"memo", e.memo ? json(e.memo) : json(nullptr)},
                            {"occurred_on", day(e.days_ago)},
                            {"source", e.source},
                            {"created_at", at(e.days_ago, 12)}});
        NEUGEUT_TRY(insert("ledger_entries", rows));
        NEUGEUT_TRY(
            insert("ledger_budgets", json::array({{{"category", nullptr}, {"monthly_krw", 1500000}},
                                                  {{"category", "식비"}, {"monthly_krw", 400000}},
                                                  {{"category", "카페·간식"}, {"monthly_krw", 50000}}})));
        return {};
    }

    double close_on(std::int64_t instrument, int days_ago) const {
        auto candles =
            rpc::synthetic_candles(*rpc::catalog_instrument(instrument), day(days_ago + 6), day(days_ago));
        return candles.empty() ? 1 : candles.back().close;
    }

    ApiResult<void> market() {
        const std::int64_t held[] = {1, 2, 4, 101, 102, 103};
        auto& db = executor.database();
        for (auto id : held) {
            // Real prices fetched for an instrument stay: made-up bars never go in among them.
            if (NEUGEUT_TRY(functions::data_state(db, id, functions::Dataset::Candles)).origin ==
                functions::Origin::Real)
                continue;
            for (const auto& c : rpc::synthetic_candles(*rpc::catalog_instrument(id), day(800), day(0)))
                NEUGEUT_TRY(db.run(
                    "INSERT INTO candles_daily (instrument_id, date, open, high, low, close, volume) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (instrument_id, date) DO UPDATE SET "
                    "open = excluded.open, high = excluded.high, low = excluded.low, close = excluded.close, "
                    "volume = excluded.volume",
                    {id, c.date, c.open, c.high, c.low, c.close, c.volume}));
            NEUGEUT_TRY(functions::mark_sample(db, id, functions::Dataset::Candles));
        }
        struct Trade {
            std::int64_t instrument;
            const char* side;
            double quantity;
            int days_ago;
            const char* reason;
        };
        const Trade trades[] = {
            {1, "initial", 0.015, 200, "원래 들고 있던 비트코인"},
            {101, "initial", 10, 300, nullptr},
            {1, "buy", 0.005, 60, "조정 올 때 조금 더"},
            {102, "buy", 5, 50, "실적 발표 전에 조금 담아 봄"},
            {2, "buy", 0.3, 40, nullptr},
            {103, "buy", 8, 25, "AI 수요 계속 갈 것 같아서"},
            {2, "sell", 0.1, 3, "급등해서 조금 익절"},
            {4, "buy", 3, 5, "솔라나 생태계 궁금해서"},
        };
        json rows = json::array();
        for (const auto& t : trades)
            rows.push_back({{"instrument_id", t.instrument},
                            {"side", t.side},
                            {"quantity", t.quantity},
                            {"price", rpc::round_price(close_on(t.instrument, t.days_ago) *
                                                           (std::string_view(t.side) == "initial" ? 0.85 : 1),
                                                       rpc::catalog_instrument(t.instrument)->currency)},
                            {"fee", 0},
                            {"traded_at", at(t.days_ago, 10, 30)},
                            {"reason", t.reason ? json(t.reason) : json(nullptr)}});
        NEUGEUT_TRY(insert("trades", rows));

        struct News {
            std::int64_t instrument;
            const char* title;
            const char* summary;
            const char* source;
            int hours_ago;
            const char* importance;
            bool relevant, duplicate, dated;
        };
        const News news[] = {
            {1, "Bitcoin climbs as ETF inflows continue",
             "비트코인 현물 ETF로 돈이 계속 들어오면서 가격이 올랐어", "CoinDesk", 3, "high", true, false,
             true},
            {1, "Bitcoin miners brace for higher difficulty",
             "채굴 난이도가 또 올라서 채굴업체 부담이 커졌대", "The Block", 30, "normal", true, false, true},
            {1, "Bitcoin climbs as ETF inflows continue (repost)", nullptr, "CoinDesk", 4, "normal", true,
             true, true},
            {2, "Ethereum upgrade date set by core developers", "이더리움 다음 업그레이드 날짜가 정해졌어",
             "Decrypt", 10, "high", true, false, true},
            {2, "Crypto market wrap", nullptr, nullptr, 20, "normal", true, false, false},
            {4, "Solana network sees record transactions", "솔라나 거래량이 역대 최고를 찍었어",
             "CoinTelegraph", 50, "normal", true, false, true},
            {101, "Apple unveils new MacBook lineup", "애플이 새 맥북을 공개했어. 반응은 무난한 편",
             "Reuters", 5, "normal", true, false, true},
            {101, "Apple supplier shares fall", "애플 납품업체 주가가 약세래", "Bloomberg", 80, "normal",
             true, false, true},
            {102, "Tesla deliveries beat estimates", "테슬라 분기 인도량이 예상보다 많았어", "Reuters", 8,
             "high", true, false, true},
            {102, "Electric vehicle stocks mixed", nullptr, "MarketWatch", 60, "normal", false, false, true},
            {103, "Nvidia results top expectations on AI demand",
             "AI 수요 덕에 엔비디아 실적이 기대 이상이었어", "CNBC", 12, "high", true, false, true},
            {103, "Chip stocks rally", "반도체주가 같이 올랐어", "Bloomberg", 100, "normal", true, false,
             true},
        };
        // The demo's stories are sample news: written again each time (an earlier day's copy goes), and
        // never added to an instrument whose news comes from the real source.
        NEUGEUT_TRY(db.run("DELETE FROM news_items WHERE url LIKE 'https://news.example.com/neugeut/%'", {}));
        std::set<std::int64_t> real_news;
        for (auto id : held)
            if (NEUGEUT_TRY(functions::data_state(db, id, functions::Dataset::News)).origin ==
                functions::Origin::Real)
                real_news.insert(id);
            else
                NEUGEUT_TRY(functions::mark_sample(db, id, functions::Dataset::News));
        json news_rows = json::array();
        int n = 0;
        for (const auto& item : news) {
            if (real_news.count(item.instrument)) {
                ++n;
                continue;
            }
            Millis published = now - item.hours_ago * 3600000LL;
            news_rows.push_back(
                {{"instrument_id", item.instrument},
                 {"title", item.title},
                 {"summary", item.summary ? json(item.summary) : json(nullptr)},
                 {"source", item.source ? json(item.source) : json(nullptr)},
                 {"url", "https://news.example.com/neugeut/" + std::to_string(++n)},
                 {"published_at", item.dated ? json(format_instant(published)) : json(nullptr)},
                 {"importance", item.importance},
                 {"event", nullptr},
                 {"relevant", item.relevant},
                 {"duplicate", item.duplicate},
                 {"first_seen_at", format_instant(published + 600000)}});
        }
        NEUGEUT_TRY(insert("news_items", news_rows, {"instrument_id", "url"}));
        return {};
    }

    ApiResult<void> webtoons() {
        json rows = json::array({
            {{"title", "화산귀환"},
             {"days", {"wed", "sun"}},
             {"platform", "naver"},
             {"url", "https://comic.naver.com/webtoon"},
             {"status", "reading"}},
            {{"title", "나노마신"},
             {"days", {"tue", "fri"}},
             {"platform", "naver"},
             {"url", nullptr},
             {"status", "reading"}},
            {{"title", "나 혼자만 레벨업"},
             {"days", {"thu"}},
             {"platform", "kakaopage"},
             {"url", "https://page.kakao.com"},
             {"status", "reading"}},
            {{"title", "전지적 독자 시점"},
             {"days", {"mon", "tue", "wed", "thu", "fri", "sat", "sun"}},
             {"platform", "naver"},
             {"url", nullptr},
             {"status", "reading"}},
            {{"title", "이태원 클라쓰"},
             {"days", {"sat"}},
             {"platform", "kakao"},
             {"url", nullptr},
             {"status", "paused"}},
            {{"title", "신의 탑"},
             {"days", {"sun"}},
             {"platform", "naver"},
             {"url", nullptr},
             {"status", "done"}},
        });
        NEUGEUT_TRY(insert("webtoons", rows));
        return {};
    }

    ApiResult<void> costs() {
        const char* features[] = {"chat",        "chat.tools",     "diet.vision", "briefing",
                                  "invest.news", "embed.memories", "chat.invest", "diet.text"};
        json rows = json::array();
        for (int i = 0; i < 90; ++i) {
            int days_ago = (i * 7) % 55;
            bool eval = i % 11 == 0;
            const char* provider = i % 6 == 0 ? "claude" : (i % 5 == 0 ? "solar" : "gemini");
            double cost =
                std::string_view(provider) == "claude" ? 0.012 + (i % 4) * 0.004 : 0.0004 + (i % 7) * 0.0003;
            rows.push_back({{"created_at", at(days_ago, 8 + i % 14, (i * 13) % 60)},
                            {"provider", provider},
                            {"model", std::string_view(provider) == "claude"  ? "claude-sonnet"
                                      : std::string_view(provider) == "solar" ? "solar-pro"
                                                                              : "gemini-flash"},
                            {"feature", eval ? json("eval.judge") : json(features[i % 8])},
                            {"client", eval ? "eval" : "app"},
                            {"eval_name", eval ? json(i % 2 ? "tone-check" : "persona-v2") : json(nullptr)},
                            {"cost_usd", cost},
                            {"status", i % 17 == 0 ? "error" : "ok"},
                            {"input_tokens", 800 + i * 10},
                            {"output_tokens", 200 + i * 3},
                            {"latency_ms", 900 + i * 20}});
        }
        NEUGEUT_TRY(insert("llm_calls", rows));
        return {};
    }

    ApiResult<void> augments() {
        struct Augment {
            std::int64_t id;
            const char* name;
            const char* description;
            const char* plain;
            int tier;
        };
        const Augment augments[] = {
            {1001, "기민함", "<mainText>공격 속도가 <keywordMajor>20%</keywordMajor> 증가합니다.</mainText>",
             "공격 속도가 20% 증가합니다.", 3},
            {1002, "흡혈귀",
             "<mainText>가한 피해의 <keywordMajor>10%</keywordMajor>만큼 체력을 회복합니다.</mainText>",
             "가한 피해의 10%만큼 체력을 회복합니다.", 3},
            {1003, "서리 불꽃",
             "<mainText>스킬 적중 시 적을 <status>둔화</status>시키고 추가 마법 피해를 줍니다.</mainText>",
             "스킬 적중 시 적을 둔화시키고 추가 마법 피해를 줍니다.", 4},
            {1004, "거인 학살자",
             "<mainText>자신보다 큰 적에게 <keywordMajor>추가 피해</keywordMajor>를 줍니다.</mainText>",
             "자신보다 큰 적에게 추가 피해를 줍니다.", 4},
            {1005, "마법 폭탄",
             "<mainText>궁극기 사용 후 주변에 폭발을 일으킵니다.<br>재사용 대기시간 10초</mainText>",
             "궁극기 사용 후 주변에 폭발을 일으킵니다. 재사용 대기시간 10초", 5},
            {1006, "질풍", "<mainText>이동 속도가 <keywordMajor>15%</keywordMajor> 증가합니다.</mainText>",
             "이동 속도가 15% 증가합니다.", 3},
            {1007, "단단한 피부",
             "<mainText>받는 피해가 <keywordMajor>8%</keywordMajor> 줄어듭니다.</mainText>",
             "받는 피해가 8% 줄어듭니다.", 4},
            {1008, "처형인", "<mainText>체력이 낮은 적에게 주는 피해가 증가합니다.</mainText>",
             "체력이 낮은 적에게 주는 피해가 증가합니다.", 5},
        };
        json rows = json::array();
        for (const auto& a : augments)
            rows.push_back({{"id", a.id},
                            {"name", a.name},
                            {"description", a.description},
                            {"plain", a.plain},
                            {"tier", a.tier}});
        rest::WriteOptions options;
        options.trusted = true;
        options.resolution = rest::Resolution::IgnoreDuplicates;
        rest::Query query;
        NEUGEUT_TRY(
            executor.insert(*db::Schema::instance().table("game_augments"), rows, query, options, caller));
        return {};
    }

    ApiResult<std::string> message(const std::string& conversation, const char* role, const char* content,
                                   int minutes_ago, const char* mode = nullptr,
                                   const char* expression = nullptr) {
        json row = {{"conversation_id", conversation},
                    {"role", role},
                    {"content", content},
                    {"created_at", format_instant(now - minutes_ago * 60000LL)}};
        if (mode) {
            row["mode"] = mode;
            row["expression"] = expression;
            row["provider"] = "gemini";
            row["model"] = "gemini-flash";
        }
        auto ids = NEUGEUT_TRY(insert("messages", row));
        return ids[0];
    }

    ApiResult<void> chat() {
        auto older =
            NEUGEUT_TRY(insert("conversations", {{"title", "테슬라 일부 익절"},
                                                 {"created_at", format_instant(now - 26 * 3600000LL)},
                                                 {"updated_at", format_instant(now - 25 * 3600000LL)}}));
        NEUGEUT_TRY(message(older[0], "user", "테슬라 2주 팔았어 주당 400달러", 26 * 60));
        auto reply = NEUGEUT_TRY(message(older[0], "assistant",
                                         "반등에서 일부 챙긴 거 **좋은 판단**이야. 매매 기록에 넣을까?",
                                         26 * 60 - 1, "serious", "praise"));
        NEUGEUT_TRY(rpc::propose(executor, caller,
                                 {"trade",
                                  "테슬라 2주 매도 @ $400",
                                  {{"instrument_id", 102},
                                   {"side", "sell"},
                                   {"quantity", 2},
                                   {"price", 400},
                                   {"traded_at", at(1, 15)},
                                   {"reason", "반등 나와서 일부 익절"}},
                                  reply,
                                  true}));
        NEUGEUT_TRY(message(older[0], "user", "요즘 너무 피곤해", 25 * 60 + 2));
        auto tired = NEUGEUT_TRY(
            message(older[0], "assistant",
                    "나도 누워있고 싶다… 오늘은 일찍 자자. 잠 얘기는 https://news.example.com/sleep."
                    " 여기 한번 봐봐",
                    25 * 60, "casual", "sleeping"));
        NEUGEUT_TRY(insert("memories", {{"content", "요즘 피곤하다고 함"},
                                        {"category", "health"},
                                        {"source", "chat"},
                                        {"message_id", tired},
                                        {"created_at", format_instant(now - 25 * 3600000LL)}}));

        auto today_chat =
            NEUGEUT_TRY(insert("conversations", {{"title", "점심이랑 예산"},
                                                 {"created_at", format_instant(now - 40 * 60000LL)},
                                                 {"updated_at", format_instant(now - 2 * 60000LL)}}));
        NEUGEUT_TRY(message(today_chat[0], "user", "점심 제육볶음 9천원 먹었어", 40));
        auto lunch =
            NEUGEUT_TRY(message(today_chat[0], "assistant",
                                "오 제육 좋지. 가계부에 9,000원 적어뒀어. 이번 달 식비는 아직 여유 있어", 39,
                                "casual", "praise"));
        NEUGEUT_TRY(rpc::propose(
            executor, caller,
            {"ledger_entry",
             "식비 9,000원 · 점심 제육볶음",
             {{"kind", "expense"}, {"amount_krw", 9000}, {"category", "식비"}, {"memo", "점심 제육볶음"}},
             lunch,
             true}));
        NEUGEUT_TRY(rpc::propose(executor, caller,
                                 {"meal_log",
                                  "점심 제육볶음 850kcal",
                                  {{"name", "제육볶음 정식"}, {"kcal", 850}, {"protein_g", 32}},
                                  lunch,
                                  false}));
        NEUGEUT_TRY(message(today_chat[0], "user", "한 달 예산 150만원으로 해줘", 10));
        auto budget = NEUGEUT_TRY(message(today_chat[0], "assistant",
                                          "전체 예산을 **1,500,000원**으로 바꿀게. 아래에서 저장 눌러줘", 9,
                                          "serious", "default"));
        NEUGEUT_TRY(rpc::propose(executor, caller,
                                 {"ledger_budget",
                                  "한 달 전체 예산 1,500,000원",
                                  {{"category", nullptr}, {"monthly_krw", 1500000}},
                                  budget,
                                  false}));
        NEUGEUT_TRY(message(today_chat[0], "user", "커피는 하루 한 잔만 마실래", 3));
        auto coffee =
            NEUGEUT_TRY(message(today_chat[0], "assistant", "오케이 기억해둘게. 두 잔째엔 내가 잔소리한다", 2,
                                "casual", "nagging"));
        NEUGEUT_TRY(rpc::propose(executor, caller,
                                 {"memory",
                                  "커피는 하루 한 잔",
                                  {{"content", "커피는 하루 한 잔만 마시기로 함"}, {"category", "habit"}},
                                  coffee,
                                  true}));
        NEUGEUT_TRY(
            insert("memories",
                   json::array({
                       {{"content", "하체 운동할 때 무릎이 좀 안 좋음"},
                        {"category", "health"},
                        {"source", "onboarding"}},
                       {{"content", "매운 건 잘 못 먹음"}, {"category", "food"}, {"source", "onboarding"}},
                       {{"content", "월급날은 25일"}, {"category", "money"}, {"source", "manual"}},
                   })));
        return {};
    }
};

// Deletes an account with every row it owns.
ApiResult<void> remove_account(db::Database& db, const std::string& user_id) {
    // Rows go in the schema's order, which deletes some before rows that still refer to them; SQLite
    // checks foreign keys as each statement ends unless told to wait for the commit. PostgreSQL's
    // references from these rows cascade or empty themselves instead.
    if (db.engine() == db::Engine::Sqlite)
        NEUGEUT_TRY(db.exec("PRAGMA defer_foreign_keys = ON"));
    for (const auto& table : db::Schema::instance().tables())
        if (table.access == db::Access::Owned && !table.is_view())
            NEUGEUT_TRY(db.run("DELETE FROM " + db::quote_identifier(table.name) + " WHERE " +
                                   db::quote_identifier(table.owner) + " = ?",
                               {user_id}));
    NEUGEUT_TRY(db.run("DELETE FROM " + db.dialect().own_table("auth_users") + " WHERE id = ?", {user_id}));
    return {};
}

} // namespace

Result<DemoAccount> seed_demo(auth::Accounts& accounts, rest::Executor& executor,
                              const std::string& password) {
    DemoAccount demo{DEMO_EMAIL,
                     password.empty() ? crypto::random_alnum(6) + "-" + crypto::random_alnum(6) : password,
                     false};
    auto as_error = [](const ApiError& error) {
        // The operator's own output: the database's text (the cause) helps and reaches no client.
        return fail("데모 계정을 만들지 못했어요: " + error.message + " " + error.details +
                    (error.cause.empty() ? "" : " (" + error.cause + ")"));
    };
    // Several instances starting at once on one database make the demo account one after another: the
    // later ones find it made today.
    std::optional<db::JobLock> seeding;
    if (executor.database().engine() == db::Engine::Postgres) {
        auto lock = db::JobLock::take(executor.database(), db::Job::SeedDemo);
        if (!lock)
            return as_error(lock.error());
        seeding.emplace(std::move(*lock));
    }
    auto existing = accounts.find_by_email(demo.email);
    if (!existing)
        return as_error(existing.error());
    std::string hash = crypto::hash_password(demo.password);
    std::string today = day_key_of(executor.clock().now(), SEOUL);
    std::string metadata = nlohmann::json{{"name", "민수"}, {"seeded_on", today}}.dump();
    // The sample data is written relative to its day; made on an earlier day it would show a stale week,
    // so the demo account is made again.
    if (*existing &&
        nlohmann::json::parse((*existing)->user_metadata, nullptr, false).value("seeded_on", "") == today) {
        auto updated = accounts.set_password_hash((*existing)->id, hash);
        if (!updated)
            return as_error(updated.error());
        return demo;
    }
    db::Transaction transaction(executor.database());
    if (auto began = transaction.begin(); !began)
        return as_error(began.error());
    if (*existing) {
        auto removed = remove_account(executor.database(), (*existing)->id);
        if (!removed)
            return as_error(removed.error());
    }
    auto user = accounts.create_user(demo.email, hash, metadata);
    if (!user)
        return as_error(user.error());
    Seeder seeder{executor, rest::Caller{user->id}, executor.clock().now(), ""};
    seeder.today = day_key_of(seeder.now, SEOUL);
    for (auto step : {&Seeder::profile, &Seeder::briefings, &Seeder::diet, &Seeder::workouts, &Seeder::ledger,
                      &Seeder::market, &Seeder::webtoons, &Seeder::costs, &Seeder::augments, &Seeder::chat}) {
        auto done = (seeder.*step)();
        if (!done)
            return as_error(done.error());
    }
    if (auto committed = transaction.commit(); !committed)
        return as_error(committed.error());
    demo.created = true;
    return demo;
}

Result<bool> mark_onboarded(db::Database& db, const Clock& clock, const std::string& email) {
    std::string now = format_instant(clock.now());
    auto changed = db.run("UPDATE profiles SET onboarded_at = coalesce(onboarded_at, ?), updated_at = ? "
                          "WHERE id = (SELECT id FROM " +
                              db.dialect().own_table("auth_users") + " WHERE email = lower(?))",
                          {now, now, email});
    if (!changed)
        return fail("프로필을 고치지 못했어요: " + changed.error().details);
    return *changed > 0;
}

} // namespace neugeut::service::seed
