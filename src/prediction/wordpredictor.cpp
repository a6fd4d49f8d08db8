// SPDX-License-Identifier: GPL-3.0-or-later
#include "prediction/wordpredictor.h"

#include "platform/logsink.h"
#include "prediction/logging.h"
#include "prediction/typedtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <presage.h>
#include <string_view>
#include <vector>

struct WordPredictor::Pending
{
    QMutex mutex;
    QString context;
    quint64 generation = 0;
    bool scheduled = false;
};

namespace {

class ContextCallback : public PresageCallback
{
public:
    std::string get_past_stream() const override { return past; }
    std::string get_future_stream() const override { return {}; }
    std::string past;
};

// A sorted, lower-case word list searched by prefix: one block of UTF-8 text
// and the offsets of its words, a few megabytes for the whole French list.
class WordList
{
public:
    bool load(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_text = QString::fromUtf8(file.readAll()).toLower().toUtf8();
        m_words.clear();
        qsizetype start = 0;
        while (start < m_text.size()) {
            qsizetype end = m_text.indexOf('\n', start);
            if (end < 0)
                end = m_text.size();
            if (end > start)
                m_words.push_back({ static_cast<quint32>(start), static_cast<quint32>(end - start) });
            start = end + 1;
        }
        std::sort(m_words.begin(), m_words.end(),
            [this](const Word &a, const Word &b) { return view(a) < view(b); });
        return !m_words.empty();
    }

    // The shortest words that begin with the prefix and are longer than it.
    QStringList complete(const QString &prefix, int count) const
    {
        const QByteArray key = prefix.toLower().toUtf8();
        const std::string_view keyView(key.constData(), key.size());
        auto first = std::lower_bound(m_words.begin(), m_words.end(), keyView,
            [this](const Word &word, std::string_view k) { return view(word) < k; });
        std::vector<std::string_view> found;
        for (auto it = first; it != m_words.end() && view(*it).substr(0, keyView.size()) == keyView; ++it) {
            if (it->length > keyView.size())
                found.push_back(view(*it));
        }
        const auto shorter = [](std::string_view a, std::string_view b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        };
        const size_t kept = std::min(found.size(), static_cast<size_t>(count) * 2);
        std::partial_sort(found.begin(), found.begin() + kept, found.end(), shorter);
        QStringList words;
        for (size_t i = 0; i < kept && words.size() < count; ++i) {
            const QString word = QString::fromUtf8(found[i].data(), found[i].size());
            if (!words.contains(word))
                words.append(word);
        }
        return words;
    }

private:
    struct Word
    {
        quint32 offset;
        quint32 length;
    };
    std::string_view view(const Word &word) const
    {
        return std::string_view(m_text.constData() + word.offset, word.length);
    }
    QByteArray m_text;
    std::vector<Word> m_words;
};

QString escaped(const QString &path)
{
    return path.toHtmlEscaped();
}

QString ngramPredictor(const QString &name, const QString &database, bool learn)
{
    return QStringLiteral("<%1><PREDICTOR>SmoothedNgramPredictor</PREDICTOR><LOGGER>EMERG</LOGGER>"
                          "<DBFILENAME>%2</DBFILENAME><DELTAS>0.01 0.1 0.89</DELTAS><LEARN>%3</LEARN>"
                          "<DatabaseConnector><LOGGER>EMERG</LOGGER></DatabaseConnector></%1>")
        .arg(name, escaped(database), learn ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

// Lives on the prediction thread; presage is made there on the first request.
class PredictionWorker : public QObject
{
public:
    explicit PredictionWorker(const WordPredictor::Sources &sources)
        : m_sources(sources)
    {
    }

    QStringList predict(const QString &context)
    {
        if (!m_started)
            start();
        const QString prefix = TypedText::wordAtEnd(context);
        QStringList words;
        if (m_presage) {
            m_callback.past = context.toStdString();
            try {
                for (const std::string &token : m_presage->predict())
                    add(words, QString::fromStdString(token), prefix);
            } catch (const std::exception &) {
                // Its message may quote the query, and so what was typed.
                qCWarning(lcPrediction).noquote()
                    << QStringLiteral("Word prediction stopped: presage failed to read its databases");
                m_presage.reset();
            }
        }
        if (m_hasWordList && !prefix.isEmpty() && words.size() < WordPredictor::kMaxSuggestions) {
            for (const QString &word : m_wordList.complete(prefix, WordPredictor::kMaxSuggestions))
                add(words, word, prefix);
        }
        // Presage keeps everything lower case: a capital typed stays a capital.
        if (!prefix.isEmpty() && prefix.front().isUpper()) {
            for (QString &word : words)
                word.replace(0, prefix.size(), prefix);
        }
        return words;
    }

private:
    static void add(QStringList &words, const QString &word, const QString &prefix)
    {
        if (words.size() >= WordPredictor::kMaxSuggestions || word.size() <= prefix.size()
            || !word.startsWith(prefix, Qt::CaseInsensitive))
            return;
        for (const QString &known : words) {
            if (known.compare(word, Qt::CaseInsensitive) == 0)
                return;
        }
        words.append(word);
    }

    void start()
    {
        m_started = true;
        const bool french = m_sources.language == QLatin1String("fr");
        QStringList predictors;
        QString definitions;
        if (!french) {
            if (QFileInfo(m_sources.database).isReadable()) {
                predictors << QStringLiteral("Shipped");
                definitions += ngramPredictor(QStringLiteral("Shipped"), m_sources.database, false);
            } else {
                qCWarning(lcPrediction).noquote()
                    << QStringLiteral("No word prediction: the database %1 cannot be read")
                           .arg(m_sources.database);
                return;
            }
        } else {
            m_hasWordList = m_wordList.load(m_sources.wordList);
            if (!m_hasWordList)
                qCWarning(lcPrediction).noquote() << QStringLiteral(
                    "No word list for prediction: %1 cannot be read (only learnt words are suggested)")
                                                         .arg(m_sources.wordList);
        }
        if (!m_sources.learningFolder.isEmpty()) {
            if (QDir().mkpath(m_sources.learningFolder)) {
                const QString learnt = QDir(m_sources.learningFolder)
                                           .filePath(QStringLiteral("learnt-%1.db").arg(m_sources.language));
                predictors << QStringLiteral("Learnt");
                definitions += ngramPredictor(QStringLiteral("Learnt"), learnt, true);
            } else {
                qCWarning(lcPrediction).noquote()
                    << QStringLiteral("Word prediction does not learn: the folder %1 cannot be made")
                           .arg(m_sources.learningFolder);
            }
        }
        if (predictors.isEmpty())
            return;
        // Presage reads its whole configuration from a file, once. Its own logging
        // is off: its messages quote queries, which hold what was typed.
        QTemporaryFile configuration(QDir::temp().filePath(QStringLiteral("vek-presage-XXXXXX.xml")));
        const QString xml = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Presage>"
            "<PredictorRegistry><LOGGER>EMERG</LOGGER><PREDICTORS>%1</PREDICTORS></PredictorRegistry>"
            "<ContextTracker><LOGGER>EMERG</LOGGER><SLIDING_WINDOW_SIZE>80</SLIDING_WINDOW_SIZE>"
            "<LOWERCASE_MODE>yes</LOWERCASE_MODE><ONLINE_LEARNING>yes</ONLINE_LEARNING></ContextTracker>"
            "<Selector><LOGGER>EMERG</LOGGER><SUGGESTIONS>%2</SUGGESTIONS>"
            "<REPEAT_SUGGESTIONS>yes</REPEAT_SUGGESTIONS>"
            "<GREEDY_SUGGESTION_THRESHOLD>0</GREEDY_SUGGESTION_THRESHOLD></Selector>"
            "<PredictorActivator><LOGGER>EMERG</LOGGER><PREDICT_TIME>1000</PREDICT_TIME>"
            "<MAX_PARTIAL_PREDICTION_SIZE>60</MAX_PARTIAL_PREDICTION_SIZE>"
            "<COMBINATION_POLICY>Meritocracy</COMBINATION_POLICY></PredictorActivator>"
            "<ProfileManager><LOGGER>EMERG</LOGGER><AUTOPERSIST>false</AUTOPERSIST></ProfileManager>"
            "<Predictors>%3</Predictors></Presage>")
                                .arg(predictors.join(QLatin1Char(' ')))
                                .arg(WordPredictor::kMaxSuggestions * 2)
                                .arg(definitions);
        if (!configuration.open() || configuration.write(xml.toUtf8()) < 0 || !configuration.flush()) {
            qCWarning(lcPrediction).noquote()
                << QStringLiteral("No word prediction: its configuration cannot be written in %1")
                       .arg(QDir::tempPath());
            return;
        }
        try {
            m_presage = std::make_unique<Presage>(&m_callback, configuration.fileName().toStdString());
        } catch (const std::exception &error) {
            qCWarning(lcPrediction).noquote()
                << QStringLiteral("No word prediction: presage cannot start (%1)")
                       .arg(LogSink::excerpt(QString::fromLocal8Bit(error.what())));
        }
    }

    const WordPredictor::Sources m_sources;
    bool m_started = false;
    ContextCallback m_callback;
    std::unique_ptr<Presage> m_presage;
    WordList m_wordList;
    bool m_hasWordList = false;
};

WordPredictor::Sources WordPredictor::Sources::forLanguage(const QString &language)
{
    Sources sources;
    sources.language = language.startsWith(QLatin1String("fr")) ? QStringLiteral("fr") : QStringLiteral("en");
    sources.database = QStringLiteral("/usr/share/presage/database_en.db");
    sources.wordList = QStringLiteral("/usr/share/dict/french");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty())
        sources.learningFolder = QDir(data).filePath(QStringLiteral("prediction"));
    return sources;
}

WordPredictor::WordPredictor(const Sources &sources, QObject *parent)
    : QObject(parent)
    , m_pending(std::make_shared<Pending>())
    , m_worker(new PredictionWorker(sources))
{
    m_thread.setObjectName(QStringLiteral("prediction"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start(QThread::LowPriority);
}

WordPredictor::~WordPredictor()
{
    m_thread.quit();
    m_thread.wait();
}

void WordPredictor::request(const QString &context)
{
    QMutexLocker lock(&m_pending->mutex);
    m_pending->context = context;
    m_generation = ++m_pending->generation;
    if (m_pending->scheduled)
        return;
    m_pending->scheduled = true;
    const std::shared_ptr<Pending> pending = m_pending;
    PredictionWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker,
        [this, pending, worker] {
            QString context;
            quint64 generation;
            {
                QMutexLocker lock(&pending->mutex);
                context = pending->context;
                generation = pending->generation;
                pending->scheduled = false;
            }
            const QStringList words = worker->predict(context);
            // Dropped with this object if it is gone by then (it waits for
            // this thread before it goes).
            QMetaObject::invokeMethod(
                this, [this, generation, words] { receive(generation, words); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void WordPredictor::receive(quint64 generation, const QStringList &words)
{
    // A newer context is on its way: these words are already out of date.
    if (generation != m_generation)
        return;
    m_suggestions = words;
    emit suggestionsChanged();
}

QString WordPredictor::completion(const QString &context, const QString &word)
{
    const QString prefix = TypedText::wordAtEnd(context);
    if (word.size() <= prefix.size() || !word.startsWith(prefix, Qt::CaseInsensitive))
        return {};
    return word.mid(prefix.size()) + QLatin1Char(' ');
}
