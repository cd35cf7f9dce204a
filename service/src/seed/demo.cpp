#include "seed/demo.hpp"

#include "seed/demo_content.hpp"
#include "seed/demo_story.hpp"

#include "crypto.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "functions/chat/records/intents.hpp"
#include "functions/chat/records/numbers.hpp"
#include "functions/game/game_catalog.hpp"
#include "functions/market/instrument_catalog.hpp"
#include "functions/market/market.hpp"
#include "functions/market/market_store.hpp"
#include "rpc/procedures.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace neugeut::service::seed {

namespace {

using nlohmann::json;

constexpr int SEOUL = 9 * 60;

// The content comes from demo.json (demo_content()); what is here is how it lands: days and times
// relative to the day it is made, the rows and links between them.
struct Seeder {
    const json& content;
    rest::Executor& executor;
    rest::Caller caller;
    Millis now;
    std::string today;
    // The kcal of each day's meals as written, by days back: what the reports say about eating.
    std::map<int, double> kcal_on = {};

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

    // A wall-clock time of the content ("19:00") on a day some days back.
    std::string at(int days_ago, const json& clock) const {
        const std::string text = clock.get<std::string>();
        return at(days_ago, std::stoi(text.substr(0, 2)), std::stoi(text.substr(3, 2)));
    }
    std::string minutes_ago(const json& minutes) const {
        return format_instant(now - minutes.get<std::int64_t>() * 60000LL);
    }

    ApiResult<void> profile() {
        rest::Query query;
        rest::Filter filter;
        filter.column = "id";
        filter.value = caller.user_id;
        query.filters.push_back(filter);
        json changes = content.at("profile");
        changes["onboarded_at"] = format_instant(now);
        changes["updated_at"] = format_instant(now);
        NEUGEUT_TRY(executor.update(*db::Schema::instance().table("profiles"), changes, query, caller));
        return {};
    }

    ApiResult<void> briefings() {
        json rows = json::array();
        for (json row : content.at("briefings")) {
            int days_ago = row.at("days_ago");
            row["date"] = day(days_ago);
            if (row.contains("sent_at"))
                row["created_at"] = at(days_ago, row.at("sent_at"));
            row["text"] = fill_places(row.at("text").get<std::string>(), NEUGEUT_TRY(story_of(days_ago)));
            row.erase("days_ago");
            row.erase("sent_at");
            rows.push_back(std::move(row));
        }
        NEUGEUT_TRY(insert("briefings", rows));
        return {};
    }

    // What a report sent on a day some days back can say, from the rows written before it: the day
    // before's meals, the week's finished workouts, the coin's last move, the day's webtoons and the
    // month's food spending up to that morning.
    ApiResult<std::map<std::string, std::string>> story_of(int days_ago) {
        const json& phrases = content.at("briefing_phrases");
        std::map<std::string, std::string> story;

        const json& meals = phrases.at("meals_yesterday");
        auto eaten = kcal_on.find(days_ago + 1);
        if (eaten == kcal_on.end()) {
            story["meals_yesterday"] = meals.at("none");
        } else {
            auto kcal = std::llround(eaten->second);
            auto target = std::llround(content.at("diet").at("profile").at("target_kcal").get<double>());
            story["meals_yesterday"] =
                fill_places(meals.at(kcal <= target ? "under" : "over"),
                            {{"kcal", functions::number_text(double(kcal), 0)},
                             {"over", functions::number_text(double(kcal - target), 0)}});
        }

        int workouts = 0;
        for (const auto& session : content.at("workouts")) {
            int back = session.at("days_ago");
            if (session.contains("finished") && back > days_ago && back <= days_ago + 7)
                ++workouts;
        }
        story["workouts_week"] =
            fill_places(phrases.at("workouts_week"), {{"count", std::to_string(workouts)}});

        // The move the investment page shows as today's: the last stored close against the one before.
        const json& coin = phrases.at("bitcoin_today");
        auto quote = NEUGEUT_TRY(functions::stored_quote(executor.database(), 1));
        double change = quote && quote->change_pct ? *quote->change_pct : 0;
        char pct[32];
        std::snprintf(pct, sizeof pct, "%.2f", std::fabs(change));
        story["bitcoin_today"] = fill_places(coin.at(change >= 0.005    ? "up"
                                                     : change <= -0.005 ? "down"
                                                                        : "flat"),
                                             {{"pct", pct}});

        std::string weekday = functions::weekday_key_of(day(days_ago)), titles;
        for (const auto& webtoon : content.at("webtoons")) {
            const auto& days = webtoon.at("days");
            if (webtoon.at("status") == "reading" &&
                std::find(days.begin(), days.end(), weekday) != days.end())
                titles += (titles.empty() ? "" : ", ") + webtoon.at("title").get<std::string>();
        }
        const json& webtoons = phrases.at("webtoons_today");
        story["webtoons_today"] = titles.empty() ? webtoons.at("none").get<std::string>()
                                                 : fill_places(webtoons.at("some"), {{"titles", titles}});

        // The demo's ledger month starts on the 1st, so its month is the calendar month.
        const json& ledger = content.at("ledger");
        const std::string month = day(days_ago).substr(0, 7);
        std::int64_t spent = 0, budget = 0;
        for (const auto& entry : ledger.at("entries")) {
            int back = entry.at("days_ago");
            if (entry.at("kind") == "expense" && entry.at("category") == "식비" && back > days_ago &&
                day(back).substr(0, 7) == month)
                spent += entry.at("amount_krw").get<std::int64_t>();
        }
        for (const auto& line : ledger.at("budgets"))
            if (line.at("category") == "식비")
                budget = line.at("monthly_krw");
        story["food_budget"] =
            fill_places(phrases.at("food_budget"), {{"budget", functions::number_text(double(budget), 0)},
                                                    {"spent", functions::number_text(double(spent), 0)}});
        return story;
    }

    ApiResult<void> diet() {
        const json& diet = content.at("diet");
        NEUGEUT_TRY(insert("diet_profile", diet.at("profile")));
        // A week of meals taken in turn from the content's list, three a day (two so far today).
        const json& meals = diet.at("meals");
        json rows = json::array();
        for (int d = 0; d < 7; ++d) {
            if (d == 2)
                continue; // a day without records, so the chart shows a gap
            for (int m = 0; m < (d == 0 ? 2 : 3); ++m) {
                json row = meals.at(static_cast<std::size_t>(d * 3 + m) % meals.size());
                kcal_on[d] += row.at("kcal").get<double>();
                row["eaten_on"] = day(d);
                row["eaten_at"] = at(d, row.at("eaten_at"));
                rows.push_back(std::move(row));
            }
        }
        NEUGEUT_TRY(insert("meal_logs", rows));
        json weights = json::array();
        for (const auto& weight : diet.at("weights"))
            weights.push_back({{"measured_on", day(weight.at("days_ago").get<int>())},
                               {"weight_kg", weight.at("weight_kg")}});
        NEUGEUT_TRY(insert("weight_logs", weights));
        return {};
    }

    ApiResult<void> workouts() {
        for (const auto& session : content.at("workouts")) {
            int days_ago = session.at("days_ago");
            json row = {{"started_at", at(days_ago, session.at("started"))}, {"title", session.at("title")}};
            // A session still running (no finish) counts nowhere until it finishes.
            if (session.contains("finished"))
                row["finished_at"] = at(days_ago, session.at("finished"));
            auto ids = NEUGEUT_TRY(insert("workout_sessions", row));
            if (session.at("exercises").empty())
                continue;
            // Each exercise: one warm-up set at 60% of the weight, then three working sets.
            json sets = json::array();
            int number = 0;
            for (const auto& exercise : session.at("exercises")) {
                double weight = exercise.at("weight_kg").get<double>();
                int reps = exercise.at("reps");
                sets.push_back({{"session_id", ids[0]},
                                {"exercise_id", exercise.at("id")},
                                {"weight_kg", weight * 0.6},
                                {"reps", reps},
                                {"is_warmup", true},
                                {"done", true},
                                {"set_no", ++number}});
                for (int k = 0; k < 3; ++k)
                    sets.push_back({{"session_id", ids[0]},
                                    {"exercise_id", exercise.at("id")},
                                    {"weight_kg", weight},
                                    {"reps", reps},
                                    {"is_warmup", false},
                                    {"done", k < 3},
                                    {"set_no", ++number}});
            }
            NEUGEUT_TRY(insert("workout_sets", sets));
        }
        return {};
    }

    ApiResult<void> ledger() {
        const json& ledger = content.at("ledger");
        json rows = json::array();
        for (json row : ledger.at("entries")) {
            int days_ago = row.at("days_ago");
            row["occurred_on"] = day(days_ago);
            row["created_at"] = at(days_ago, 12);
            row.erase("days_ago");
            rows.push_back(std::move(row));
        }
        NEUGEUT_TRY(insert("ledger_entries", rows));
        NEUGEUT_TRY(insert("ledger_budgets", ledger.at("budgets")));
        return {};
    }

    double close_on(std::int64_t instrument, int days_ago) const {
        auto candles = market::synthetic_candles(*market::catalog_instrument(instrument), day(days_ago + 6),
                                                 day(days_ago));
        return candles.empty() ? 1 : candles.back().close;
    }

    ApiResult<void> market() {
        const json& market = content.at("market");
        const auto held = market.at("instruments").get<std::vector<std::int64_t>>();
        auto& db = executor.database();
        for (auto id : held) {
            // Real prices fetched for an instrument stay: made-up bars never go in among them.
            if (NEUGEUT_TRY(functions::data_state(db, id, functions::Dataset::Candles)).origin ==
                functions::Origin::Real)
                continue;
            for (const auto& c : market::synthetic_candles(*market::catalog_instrument(id), day(800), day(0)))
                NEUGEUT_TRY(db.run(
                    "INSERT INTO candles_daily (instrument_id, date, open, high, low, close, volume) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (instrument_id, date) DO UPDATE SET "
                    "open = excluded.open, high = excluded.high, low = excluded.low, close = excluded.close, "
                    "volume = excluded.volume",
                    {id, c.date, c.open, c.high, c.low, c.close, c.volume}));
            NEUGEUT_TRY(functions::mark_sample(db, id, functions::Dataset::Candles));
        }
        // Trades at the made-up close of their day; what was held before the record began, a little
        // cheaper.
        auto price_of = [&](const json& trade) {
            std::int64_t instrument = trade.at("instrument_id");
            return market::round_price(close_on(instrument, trade.at("days_ago")) *
                                           (trade.at("side") == "initial" ? 0.85 : 1),
                                       market::catalog_instrument(instrument)->currency);
        };
        // A sale's reason, when the content gives one for a gain and one for a loss, is the one that its
        // price against the average paid before it makes true.
        auto reason_of = [&](const json& trade) -> json {
            const json& reason = trade.at("reason");
            if (!reason.is_object())
                return reason;
            double paid = 0, quantity = 0;
            for (const auto& earlier : market.at("trades"))
                if (earlier.at("instrument_id") == trade.at("instrument_id") &&
                    earlier.at("side") != "sell" &&
                    earlier.at("days_ago").get<int>() > trade.at("days_ago").get<int>()) {
                    paid += earlier.at("quantity").get<double>() * price_of(earlier);
                    quantity += earlier.at("quantity").get<double>();
                }
            return reason.at(quantity > 0 && price_of(trade) < paid / quantity ? "loss" : "gain");
        };
        json rows = json::array();
        for (const auto& trade : market.at("trades")) {
            rows.push_back({{"instrument_id", trade.at("instrument_id")},
                            {"side", trade.at("side")},
                            {"quantity", trade.at("quantity").get<double>()},
                            {"price", price_of(trade)},
                            {"fee", 0},
                            {"traded_at", at(trade.at("days_ago"), 10, 30)},
                            {"reason", reason_of(trade)}});
        }
        NEUGEUT_TRY(insert("trades", rows));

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
        for (const auto& item : market.at("news")) {
            std::int64_t instrument = item.at("instrument_id");
            if (real_news.count(instrument)) {
                ++n;
                continue;
            }
            Millis published = now - item.at("hours_ago").get<std::int64_t>() * 3600000LL;
            news_rows.push_back(
                {{"instrument_id", instrument},
                 {"title", item.at("title")},
                 {"summary", item.at("summary")},
                 {"source", item.at("source")},
                 {"url", "https://news.example.com/neugeut/" + std::to_string(++n)},
                 {"published_at",
                  item.at("dated").get<bool>() ? json(format_instant(published)) : json(nullptr)},
                 {"importance", item.at("importance")},
                 {"event", nullptr},
                 {"relevant", item.at("relevant")},
                 {"duplicate", item.at("duplicate")},
                 {"first_seen_at", format_instant(published + 600000)}});
        }
        NEUGEUT_TRY(insert("news_items", news_rows, {"instrument_id", "url"}));
        return {};
    }

    ApiResult<void> webtoons() {
        NEUGEUT_TRY(insert("webtoons", content.at("webtoons")));
        return {};
    }

    // Two months of model calls spread over the providers, features and evaluation runs the content
    // names, so the cost page has something to group.
    ApiResult<void> costs() {
        const json& calls = content.at("llm_calls");
        const json& features = calls.at("features");
        const json& models = calls.at("models");
        json rows = json::array();
        for (int i = 0; i < 90; ++i) {
            int days_ago = (i * 7) % 55;
            bool eval = i % 11 == 0;
            const std::string provider = i % 6 == 0 ? "claude" : (i % 5 == 0 ? "solar" : "gemini");
            double cost = provider == "claude" ? 0.012 + (i % 4) * 0.004 : 0.0004 + (i % 7) * 0.0003;
            rows.push_back({{"created_at", at(days_ago, 8 + i % 14, (i * 13) % 60)},
                            {"provider", provider},
                            {"model", models.at(provider)},
                            {"feature", eval ? calls.at("eval_feature") : features.at(i % features.size())},
                            {"client", eval ? "eval" : "app"},
                            {"eval_name", eval ? calls.at("eval_names").at(i % 2) : json(nullptr)},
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
        rest::WriteOptions options;
        options.trusted = true;
        options.resolution = rest::Resolution::IgnoreDuplicates;
        rest::Query query;
        // The whole bundled pool, so a search finds what the page's own examples name (치명타, ㅎㅂㄷㄴ)
        // before any champion's augments have been looked at.
        json rows = json::array();
        for (const auto& augment : functions::augments())
            rows.push_back({{"id", augment.id},
                            {"name", augment.name},
                            {"description", augment.desc},
                            {"plain", functions::markup_plain(augment.desc)},
                            {"tier", functions::overall_tier(augment)}});
        NEUGEUT_TRY(
            executor.insert(*db::Schema::instance().table("game_augments"), rows, query, options, caller));
        return {};
    }

    ApiResult<std::string> message(const std::string& conversation, const json& line) {
        json row = {{"conversation_id", conversation},
                    {"role", line.at("role")},
                    {"content", line.at("content")},
                    {"created_at", minutes_ago(line.at("minutes_ago"))}};
        if (line.contains("mode")) {
            const json& model = content.at("reply_model");
            row["mode"] = line.at("mode");
            row["expression"] = line.at("expression");
            row["provider"] = model.at("provider");
            row["model"] = model.at("model");
        }
        auto ids = NEUGEUT_TRY(insert("messages", row));
        return ids[0];
    }

    // Each conversation with its messages; a reply's proposals and memories refer to it.
    ApiResult<void> chat() {
        for (const auto& conversation : content.at("conversations")) {
            auto ids = NEUGEUT_TRY(insert(
                "conversations", {{"title", conversation.at("title")},
                                  {"created_at", minutes_ago(conversation.at("created_minutes_ago"))},
                                  {"updated_at", minutes_ago(conversation.at("updated_minutes_ago"))}}));
            for (const auto& line : conversation.at("messages")) {
                auto id = NEUGEUT_TRY(message(ids[0], line));
                for (const auto& proposal : line.value("proposals", json::array())) {
                    json payload = proposal.at("payload");
                    const json instants = proposal.value("instants", json::object());
                    for (const auto& [field, when] : instants.items())
                        payload[field] = at(when.at("days_ago").get<int>(), when.at("at"));
                    NEUGEUT_TRY(rpc::propose(executor, caller,
                                             {proposal.at("kind").get<std::string>(),
                                              proposal.at("summary").get<std::string>(), payload, id,
                                              proposal.at("apply_now").get<bool>()}));
                }
                for (json memory : line.value("memories", json::array())) {
                    memory["message_id"] = id;
                    memory["created_at"] = minutes_ago(memory.at("minutes_ago"));
                    memory.erase("minutes_ago");
                    NEUGEUT_TRY(insert("memories", memory));
                }
            }
        }
        NEUGEUT_TRY(insert("memories", content.at("memories")));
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
    std::string metadata =
        nlohmann::json{{"name", demo_content().at("account").at("name")}, {"seeded_on", today}}.dump();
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
    Seeder seeder{demo_content(), executor, rest::Caller{user->id}, executor.clock().now(), ""};
    seeder.today = day_key_of(seeder.now, SEOUL);
    // The reports come after the rows they tell of.
    for (auto step :
         {&Seeder::profile, &Seeder::diet, &Seeder::workouts, &Seeder::ledger, &Seeder::market,
          &Seeder::webtoons, &Seeder::briefings, &Seeder::costs, &Seeder::augments, &Seeder::chat}) {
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
