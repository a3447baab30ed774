#pragma once

#include "VmData/Enums.h"

namespace Kavro::Data::Design
{

/// The material models of one curve: one for the compression side, one for the tension side
/// (`MatModel` numbers; 0 = no model).
class CMatModel
{
public:
    /// Both sides get `model`.
    explicit CMatModel(int model = 0) : m_compression(model), m_tension(model) {}
    CMatModel(MatModel compression, MatModel tension)
        : m_compression(static_cast<int>(compression)), m_tension(static_cast<int>(tension))
    {
    }

    static CMatModel FromInts(int compression, int tension)
    {
        CMatModel model;
        model.m_compression = compression;
        model.m_tension = tension;
        return model;
    }

    MatModel Compression() const { return static_cast<MatModel>(m_compression); }
    MatModel Tension() const { return static_cast<MatModel>(m_tension); }
    /// The model of a load sign: 1 tension, 2 compression (3 answers the tension model).
    MatModel Model(LoadSign sign) const
    {
        return static_cast<int>(sign) == 2 ? Compression() : Tension();
    }
    int CompressionId() const { return m_compression; }
    int TensionId() const { return m_tension; }

    void SetCompression(MatModel model) { m_compression = static_cast<int>(model); }
    void SetTension(MatModel model) { m_tension = static_cast<int>(model); }
    /// Sets the model of a sign; sign 3 sets both.
    void SetModel(LoadSign sign, MatModel model)
    {
        const int s = static_cast<int>(sign);
        if (s == 2 || s == 3)
            m_compression = static_cast<int>(model);
        if (s == 1 || s == 3)
            m_tension = static_cast<int>(model);
    }

    bool operator==(const CMatModel& other) const = default;

private:
    int m_compression = 0;
    int m_tension = 0;
};

/// What a curve is built for: the models, the load state (1 ULS, 2 SLS), the load term
/// (1 SHORT, 2 LONG, 3 INTER, 4 LONG_SHORT), the creep coefficient phi, the tension setting
/// (0 cracked analyses, 1 uncracked analyses) and the ratio Mq/Mg of the quasi-permanent moments.
class CMatInfo
{
public:
    CMatInfo() = default;
    CMatInfo(const CMatModel& model, LoadState state, LoadTerm term, double creep,
             MatTension tension, double ratio)
        : m_model(model), m_state(static_cast<int>(state)), m_term(static_cast<int>(term)),
          m_creep(creep), m_tension(static_cast<int>(tension)), m_ratio(ratio)
    {
    }

    const CMatModel& Model() const { return m_model; }
    void SetModel(const CMatModel& model) { m_model = model; }
    LoadState State() const { return static_cast<LoadState>(m_state); }
    int StateId() const { return m_state; }
    LoadTerm Term() const { return static_cast<LoadTerm>(m_term); }
    int TermId() const { return m_term; }
    /// Creep coefficient phi (dimensionless).
    double Creep() const { return m_creep; }
    MatTension Tension() const { return static_cast<MatTension>(m_tension); }
    int TensionId() const { return m_tension; }
    /// Mq/Mg, the share of the variable quasi-permanent moment over the permanent one.
    double Ratio() const { return m_ratio; }

private:
    CMatModel m_model;
    int m_state = 1;
    int m_term = 1;
    double m_creep = 0.0;
    int m_tension = 1;
    double m_ratio = 1.0;
};

} // namespace Kavro::Data::Design
