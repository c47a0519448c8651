/*
 * Turns the text of a row filter into a tree of FilterNode in three passes: the lexer cuts the
 * whole text into tokens, the parser builds nodes from them, and a last walk checks how deep the
 * tree nests. The first problem met throws an EngineError that quotes the text and gives a
 * position, so no partial tree gets out. Literals stay text in the tree and become numbers only
 * when comparedValue() is told the type of the field. Field names are not looked up here.
 */
#include "FilterExpression.h"

#include "EngineError.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

using NodePtr = std::shared_ptr<FilterNode>;  // built here, shared as const afterwards

// Text nesting (parentheses and "not"s) deeper than this is refused while parsing; it bounds
// the parser's recursion. What reaches SQLite is bounded by FilterExpression::maxNesting
// and maxConditions (see FilterExpression.h).
constexpr int kMaxDepth = 100;

// An error quotes the start of a long filter only.
constexpr int kMaxQuoted = 200;

// A text of 201 units or more is cut to 200 and gains "..."; when the 200th is the first half of a
// surrogate pair, 199 are kept.
QString quotedFilter(const QString& text)
{
    if (text.size() <= kMaxQuoted)
        return text;
    qsizetype length = kMaxQuoted;
    if (text[length - 1].isHighSurrogate())
        --length;  // never half a character
    return text.left(length) + QStringLiteral("...");
}

struct Token {
    enum class Kind { End, Name, Number, Text, Operator, Open, Close, And, Or, Not };
    Kind kind = Kind::End;
    QString value;   // a name or a literal without quotes, an operator
    QString source;  // as written, for messages
    int position = 0;  // 1-based
};

[[noreturn]] void fail(const QString& text, const QString& problem, int position)
{
    // One arg() call takes all three strings because it replaces the markers in a single pass: a
    // "%2" typed in the filter stays as typed instead of being replaced by the problem.
    throw EngineError(QStringLiteral("Invalid filter expression '%1': %2 at position %3")
                          .arg(quotedFilter(text), problem, QString::number(position)));
}

// Narrower than QChar::isDigit(), which also accepts the digits of other scripts: those may
// continue a name but never form a number.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool startsName(QChar c) { return c.isLetter() || c == u'_'; }
bool continuesName(QChar c) { return c.isLetter() || c.isDigit() || c == u'_'; }

// True for the numbers the filter language itself accepts: an optional sign, digits and
// optionally a point followed by digits.
bool isNumberText(const QString& s)
{
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    const qsizetype intStart = i;
    while (i < s.size() && isAsciiDigit(s[i]))
        ++i;
    // A digit must stand before the point, so ".5" and a bare "-" are refused, as is "5." below.
    if (i == intStart)
        return false;
    if (i < s.size() && s[i] == u'.') {
        const qsizetype fracStart = ++i;
        while (i < s.size() && isAsciiDigit(s[i]))
            ++i;
        if (i == fracStart)
            return false;
    }
    // Anything left over makes it no number, so "1e5" stops at the "e" and is refused.
    return i == s.size();
}

class Lexer {
public:
    explicit Lexer(const QString& text) : text_(text) {}

    // The list ends with one End token placed just past the text (position 4 for "a=1"), so the
    // parser can look at the next token without testing for the end of the list.
    std::vector<Token> tokens()
    {
        std::vector<Token> result;
        for (;;) {
            while (pos_ < text_.size() && text_[pos_].isSpace())
                ++pos_;
            if (pos_ == text_.size()) {
                result.push_back({Token::Kind::End, {}, {}, int(pos_ + 1)});
                return result;
            }
            result.push_back(next());
        }
    }

private:
    Token next()
    {
        const qsizetype start = pos_;
        const QChar c = text_[pos_];
        Token token;
        if (c == u'\'' || c == u'"') {
            // Only bare words go through keyword(), so a field called "and" can still be named in
            // double quotes.
            token.kind = c == u'\'' ? Token::Kind::Text : Token::Kind::Name;
            token.value = quoted(c);
        } else if (startsName(c)) {
            while (pos_ < text_.size() && continuesName(text_[pos_]))
                ++pos_;
            token.value = text_.mid(start, pos_ - start);
            token.kind = keyword(token.value);
        } else if (isAsciiDigit(c) || ((c == u'-' || c == u'+') && pos_ + 1 < text_.size()
                                       && isAsciiDigit(text_[pos_ + 1]))) {
            // A sign is taken only with a digit right after it; in "- 1" the sign alone is an
            // unexpected character.
            token.kind = Token::Kind::Number;
            token.value = number();
        } else if (c == u'(' || c == u')') {
            token.kind = c == u'(' ? Token::Kind::Open : Token::Kind::Close;
            ++pos_;
        } else if (c == u'<' || c == u'>' || c == u'=') {
            token.kind = Token::Kind::Operator;
            ++pos_;
            const QChar second = pos_ < text_.size() ? text_[pos_] : QChar();
            // Only "<=", "<>" and ">=" take a second character. "=<" gives two operators, and the
            // parser refuses the second.
            if ((c == u'<' && (second == u'=' || second == u'>')) || (c == u'>' && second == u'='))
                ++pos_;
            token.value = text_.mid(start, pos_ - start);
        } else {
            fail(text_, QStringLiteral("unexpected character '%1'").arg(c), int(start + 1));
        }
        token.source = text_.mid(start, pos_ - start);
        token.position = int(start + 1);
        return token;
    }

    // Reads a literal or a name in `quote` marks, where a doubled mark stands for one.
    QString quoted(QChar quote)
    {
        const qsizetype start = pos_++;
        QString value;
        for (;;) {
            // The error points at the opening mark, as the end of the text would not show where
            // the quote began.
            if (pos_ == text_.size()) {
                fail(text_, quote == u'\'' ? QStringLiteral("unclosed quoted text")
                                           : QStringLiteral("unclosed quoted name"),
                     int(start + 1));
            }
            const QChar c = text_[pos_++];
            if (c != quote) {
                value.append(c);
            } else if (pos_ < text_.size() && text_[pos_] == quote) {
                // In 'it''s' the first inner mark sees the second beside it, is kept once and
                // skips it, which gives it's. By the same rule '' is an empty text and '''' a
                // single mark.
                value.append(c);
                ++pos_;
            } else {
                return value;
            }
        }
    }

    QString number()
    {
        // The first character is skipped unread: next() has already found it to be a digit, or a
        // sign with a digit after it.
        const qsizetype start = pos_++;
        while (pos_ < text_.size() && isAsciiDigit(text_[pos_]))
            ++pos_;
        // The point belongs to the number only when a digit follows, so "1.5.2" yields 1.5 and
        // then fails at the second point.
        if (pos_ + 1 < text_.size() && text_[pos_] == u'.' && isAsciiDigit(text_[pos_ + 1])) {
            ++pos_;
            while (pos_ < text_.size() && isAsciiDigit(text_[pos_]))
                ++pos_;
        }
        return text_.mid(start, pos_ - start);
    }

    static Token::Kind keyword(const QString& word)
    {
        if (word.compare(u"and", Qt::CaseInsensitive) == 0)
            return Token::Kind::And;
        if (word.compare(u"or", Qt::CaseInsensitive) == 0)
            return Token::Kind::Or;
        if (word.compare(u"not", Qt::CaseInsensitive) == 0)
            return Token::Kind::Not;
        return Token::Kind::Name;
    }

    // A reference, so the text must outlive the lexer; the parser holds the same one for its
    // messages.
    const QString& text_;
    qsizetype pos_ = 0;
};

// Recursive descent over:
//   or      := and ("or" and)*
//   and     := not ("and" not)*
//   not     := "not" not | primary
//   primary := "(" or ")" | field op literal | literal op field
class Parser {
public:
    // The whole text is cut into tokens before parsing starts, so a bad character near the end is
    // reported ahead of a grammar error to its left.
    explicit Parser(const QString& text) : text_(text), tokens_(Lexer(text).tokens()) {}

    NodePtr parse()
    {
        NodePtr root = parseOr();
        // parseOr() stops at the first token it cannot use. A spare ")" or a second comparison
        // without "and" is left over here and must not be dropped silently.
        if (peek().kind != Token::Kind::End)
            fail(text_, QStringLiteral("unexpected '%1'").arg(peek().source), peek().position);
        checkNesting(*root);
        return root;
    }

private:
    const Token& peek() const { return tokens_[next_]; }
    // Cannot run past the End token, because callers take a token only after seeing that it is of
    // another kind.
    const Token& take() { return tokens_[next_++]; }

    // Each level reads its items with the next tighter one, so "a = 1 or b = 2 and c = 3" becomes
    // an Or of the first comparison and an And of the other two.
    NodePtr parseOr() { return parseList(Token::Kind::Or, FilterNode::Kind::Or, &Parser::parseAnd); }
    NodePtr parseAnd() { return parseList(Token::Kind::And, FilterNode::Kind::And, &Parser::parseNot); }

    NodePtr parseList(Token::Kind separator, FilterNode::Kind kind, NodePtr (Parser::*parseItem)())
    {
        NodePtr first = (this->*parseItem)();
        // A lone item goes up unchanged, so lists have at least two children and plain parentheses
        // add no nesting.
        if (peek().kind != separator)
            return first;
        auto list = std::make_shared<FilterNode>();
        list->kind = kind;
        list->position = first->position;
        list->children.push_back(first);
        // A loop, not recursion: a chain of n items becomes one flat node, one level deep, however
        // long it is.
        while (peek().kind == separator) {
            take();
            list->children.push_back((this->*parseItem)());
        }
        for (const NodePtr& child : list->children)
            list->nesting = std::max(list->nesting, child->nesting + 1);
        return list;
    }

    NodePtr parseNot()
    {
        if (peek().kind != Token::Kind::Not)
            return parsePrimary();
        const Token& keyword = take();
        enter(keyword);
        auto node = std::make_shared<FilterNode>();
        node->kind = FilterNode::Kind::Not;
        node->position = keyword.position;
        // Calls itself so that "not not a = 1" parses; depth_ stays raised meanwhile, which is
        // what bounds this recursion.
        node->children.push_back(parseNot());
        node->nesting = node->children.front()->nesting + 1;
        --depth_;
        return node;
    }

    NodePtr parsePrimary()
    {
        if (peek().kind != Token::Kind::Open)
            return parseComparison();
        const Token& open = take();
        enter(open);
        NodePtr inner = parseOr();
        if (peek().kind != Token::Kind::Close)
            fail(text_, QStringLiteral("')' was expected"), peek().position);
        take();
        --depth_;
        // The outermost parenthesis sets the position last, so "((a = 1 or b = 2))" ends up at 1.
        inner->position = open.position;
        return inner;
    }

    NodePtr parseComparison()
    {
        auto node = std::make_shared<FilterNode>();
        node->position = peek().position;
        // Counted before the comparison is read: the 500th passes and the 501st is refused at its
        // first token.
        if (++conditions_ > FilterExpression::maxConditions) {
            fail(text_, QStringLiteral("too many conditions (a filter can hold at most %1)")
                            .arg(FilterExpression::maxConditions),
                 node->position);
        }
        if (peek().kind == Token::Kind::Name) {
            node->field = take().value;
            node->op = takeOperator();
            takeLiteral(*node);
        } else if (isLiteral(peek())) {
            takeLiteral(*node);
            // The field goes to the left, so "1 <= a" is stored as a >= 1.
            node->op = mirrored(takeOperator());
            if (peek().kind != Token::Kind::Name)
                fail(text_, QStringLiteral("a field name was expected"), peek().position);
            node->field = take().value;
        } else {
            fail(text_, QStringLiteral("a field name was expected"), peek().position);
        }
        return node;
    }

    QString takeOperator()
    {
        if (peek().kind != Token::Kind::Operator)
            fail(text_, QStringLiteral("a comparison operator was expected"), peek().position);
        return take().value;
    }

    void takeLiteral(FilterNode& node)
    {
        if (!isLiteral(peek()))
            fail(text_, QStringLiteral("a number or a quoted text was expected"), peek().position);
        const Token& literal = take();
        node.literalIsText = literal.kind == Token::Kind::Text;
        node.literal = literal.value;
    }

    static bool isLiteral(const Token& token)
    {
        return token.kind == Token::Kind::Number || token.kind == Token::Kind::Text;
    }

    // The operator that keeps the meaning when its two sides swap.
    static QString mirrored(const QString& op)
    {
        // "<>" means the same both ways and must be kept out of this branch, which would turn it
        // into ">>".
        if (op.startsWith(u'<') && op != u"<>")
            return u'>' + op.mid(1);
        if (op.startsWith(u'>'))
            return u'<' + op.mid(1);
        return op;
    }

    // Each call needs a matching --depth_ once the nested part is parsed, or siblings would add up
    // as if nested.
    void enter(const Token& token)
    {
        if (++depth_ > kMaxDepth)
            fail(text_, QStringLiteral("the expression is nested too deeply"), token.position);
    }

    // Follows the deepest way down and names the first and/or/not below the allowed nesting.
    void checkNesting(const FilterNode& root) const
    {
        const FilterNode* node = &root;
        // A node's nesting is one more than that of its deepest child, so each step lowers it by
        // one and the walk ends at a comparison. Level 21 is reached exactly when the root's
        // nesting is above 20.
        for (int level = 1; node->nesting > 0; ++level) {
            if (level > FilterExpression::maxNesting)
                fail(text_, QStringLiteral("the expression is nested too deeply"), node->position);
            const FilterNode* deepest = nullptr;
            for (const NodePtr& child : node->children) {
                if (!deepest || child->nesting > deepest->nesting)
                    deepest = child.get();
            }
            node = deepest;
        }
    }

    const QString& text_;
    std::vector<Token> tokens_;
    size_t next_ = 0;
    int depth_ = 0;
    int conditions_ = 0;
};

QVariant numberValue(const QString& number, FieldType type)
{
    // Fails for "3.50" and for whole numbers beyond 64 bits, such as 9223372036854775808; both are
    // then read as double.
    bool isInteger = false;
    const qlonglong integer = number.toLongLong(&isInteger);
    if (isInteger && type != FieldType::Money)
        return integer;
    return number.toDouble();
}

}  // namespace

FilterExpression::FilterExpression() = default;

FilterExpression FilterExpression::parse(const QString& text)
{
    FilterExpression result;
    result.text_ = text;
    // The parser would refuse blank text for want of a field name, so it is not run and root_
    // stays null.
    if (!text.trimmed().isEmpty())
        result.root_ = Parser(text).parse();
    return result;
}

bool FilterExpression::isEmpty() const
{
    // Goes by the tree, not the text: a filter of blanks is empty although text() still returns
    // them.
    return !root_;
}

QVariant FilterExpression::comparedValue(const FilterNode& comparison, FieldType type)
{
    if (type == FieldType::Text)
        return comparison.literal;
    const QString number = comparison.literalIsText ? comparison.literal.trimmed() : comparison.literal;
    if (!isNumberText(number))
        throw EngineError(QStringLiteral("Type mismatch in expression"));
    return numberValue(number, type);
}

}  // namespace engine
