// Constraint solves, each against Eigen doing the same work in the same run,
// over 256 joint and parent matrix pairs:
// - BM_RotateLimit: the rotate limit's solve (the local matrix through the
//   parent's general inverse, Euler decomposition in XYZ order, clamping,
//   rebuilding, back to world space and the transform blend at weight 0.5)
//   against Eigen's 4x4 inverse, eulerAngles and an AngleAxis rebuild with
//   the same blend written in Eigen. Goal: at most 1.0.
// - BM_JointOffset: the joint offset's solve (rotation from three Euler
//   angles, the parent's inverse, the local rows' lengths, the quaternion
//   weighted from the identity and its matrix, the products back to world
//   space) against the same work in Eigen (AngleAxis, inverse, Quaternionf
//   from the matrix and toRotationMatrix). Goal: at most 1.0.
// The run ends with the ratios and their goals.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/SameRunReporter.h"
#include "engine/constraint/uCnsJointOffset.h"
#include "engine/constraint/uCnsRotateLimit.h"

namespace {

constexpr u32 kCnsPairs = 256;
using EMat = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

struct CnsPairs {
    std::vector<KzMatrix> joints, parents;
    std::vector<EMat> eJoints, eParents;
    CnsPairs() {
        for (u32 i = 0; i < kCnsPairs; ++i) {
            const f32 a = 0.01f * static_cast<f32>(i);
            KzMatrix p, l;
            p.setRotation(0, KzVector3(0.3f + a, -0.2f, 0.1f * a));
            p.m[3][0] = a, p.m[3][1] = 1.0f, p.m[3][2] = -a;
            l.setRotation(0, KzVector3(0.9f - a, 0.6f, -0.4f + a));
            l.m[3][1] = 1.0f;
            for (u32 c = 0; c < 4; ++c) l.m[0][c] *= 1.2f;
            parents.push_back(p);
            joints.push_back(l * p);
            eParents.push_back(Eigen::Map<const EMat>(&p.m[0][0]));
            eJoints.push_back(Eigen::Map<const EMat>(&joints.back().m[0][0]));
        }
    }
};

const CnsPairs& cnsPairs() {
    static const CnsPairs pairs;
    return pairs;
}

// The engine's transform blend, written with Eigen rows.
void eigenBlend(EMat& out, const EMat& a, const EMat& b, float w) {
    const float wb = 1.0f - w;
    auto unit = [](Eigen::Vector3f v) {
        const float l = v.norm();
        return l < 1.1920929e-7f ? v : Eigen::Vector3f(v / l);
    };
    Eigen::Vector3f x = unit(unit(a.block<1, 3>(0, 0).transpose()) * w + unit(b.block<1, 3>(0, 0).transpose()) * wb);
    Eigen::Vector3f z = unit(unit(a.block<1, 3>(2, 0).transpose()) * w + unit(b.block<1, 3>(2, 0).transpose()) * wb);
    out.row(3) = a.row(3) * w + b.row(3) * wb;
    const Eigen::Vector3f y = unit(z.cross(x));
    z = x.cross(y);
    const float sx = b.row(0).norm() * wb + a.row(0).norm() * w;
    const float sy = b.row(1).norm() * wb + a.row(1).norm() * w;
    const float sz = b.row(2).norm() * wb + a.row(2).norm() * w;
    out.block<1, 3>(0, 0) = x.transpose() * sx;
    out.block<1, 3>(1, 0) = y.transpose() * sy;
    out.block<1, 3>(2, 0) = z.transpose() * sz;
    out(0, 3) = out(1, 3) = out(2, 3) = 0.0f;
}

void BM_RotateLimit(benchmark::State& state) {
    const CnsPairs& pairs = cnsPairs();
    uCnsRotateLimit unit;
    unit.setOrder(0);
    unit.setAxis(7);
    unit.mRotMax = KzVector3(0.5f, 0.5f, 0.5f);
    unit.mRotMin = KzVector3(-0.5f, -0.5f, -0.5f);
    unit.mBlendWeight = 0.5f;
    std::vector<KzMatrix> work(kCnsPairs);
    for (auto _ : state) {
        for (u32 i = 0; i < kCnsPairs; ++i) {
            work[i] = pairs.joints[i];
            unit.limit(work[i], pairs.parents[i]);
        }
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCnsPairs);
}

void BM_EigenRotateLimit(benchmark::State& state) {
    const CnsPairs& pairs = cnsPairs();
    std::vector<EMat> work(kCnsPairs);
    for (auto _ : state) {
        for (u32 i = 0; i < kCnsPairs; ++i) {
            const EMat& p = pairs.eParents[i];
            EMat l = pairs.eJoints[i] * p.inverse();
            // Row vectors: the column-vector rotation is the transpose.
            const Eigen::Matrix3f r = l.block<3, 3>(0, 0).transpose();
            Eigen::Vector3f e = r.eulerAngles(0, 1, 2);
            for (int k = 0; k < 3; ++k) e[k] = std::clamp(e[k], -0.5f, 0.5f);
            const Eigen::Matrix3f back = (Eigen::AngleAxisf(e[0], Eigen::Vector3f::UnitX()) *
                                          Eigen::AngleAxisf(e[1], Eigen::Vector3f::UnitY()) *
                                          Eigen::AngleAxisf(e[2], Eigen::Vector3f::UnitZ()))
                                             .toRotationMatrix();
            l.block<3, 3>(0, 0) = back.transpose();
            const EMat n = l * p;
            eigenBlend(work[i], n, pairs.eJoints[i], 0.5f);
        }
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCnsPairs);
}

void BM_JointOffset(benchmark::State& state) {
    const CnsPairs& pairs = cnsPairs();
    uCnsJointOffset unit;
    unit.mRot = KzVector3(30, 45, 60);
    unit.mScl = KzVector3(1.5f, 1, 1);
    unit.mTrans = KzVector3(0, 2, 0);
    unit.mBlendWeight = 0.5f;
    std::vector<KzMatrix> work(kCnsPairs);
    for (auto _ : state) {
        for (u32 i = 0; i < kCnsPairs; ++i) {
            work[i] = pairs.joints[i];
            unit.apply(work[i], pairs.parents[i]);
        }
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCnsPairs);
}

void BM_EigenJointOffset(benchmark::State& state) {
    const CnsPairs& pairs = cnsPairs();
    const float w = 0.5f, k = 0.017453292f;
    const Eigen::Vector3f rot(30, 45, 60), scl(1.5f, 1, 1), trans(0, 2, 0);
    std::vector<EMat> work(kCnsPairs);
    for (auto _ : state) {
        for (u32 i = 0; i < kCnsPairs; ++i) {
            const Eigen::Matrix3f r = (Eigen::AngleAxisf(rot[0] * k, Eigen::Vector3f::UnitX()) *
                                       Eigen::AngleAxisf(rot[1] * k, Eigen::Vector3f::UnitY()) *
                                       Eigen::AngleAxisf(rot[2] * k, Eigen::Vector3f::UnitZ()))
                                          .toRotationMatrix();
            const EMat& p = pairs.eParents[i];
            const EMat l = pairs.eJoints[i] * p.inverse();
            EMat n = l;
            float s[3];
            for (int row = 0; row < 3; ++row) {
                const float len = l.row(row).norm();
                s[row] = scl[row] * len * w + len * (1.0f - w);
                if (len >= 1.1920929e-7f) n.row(row) /= len;
            }
            Eigen::Quaternionf q(r);
            if (q.w() < 0.0f) q.coeffs() = -q.coeffs();
            Eigen::Quaternionf qw;
            qw.coeffs() = Eigen::Quaternionf::Identity().coeffs() * (1.0f - w) + q.coeffs() * w;
            qw.normalize();
            const Eigen::Matrix3f qm = qw.toRotationMatrix();
            EMat local;
            local.block<3, 4>(0, 0) = qm.transpose() * n.block<3, 4>(0, 0);
            local.row(3) = l.row(3);
            local.block<1, 3>(3, 0) += trans.transpose() * w;
            EMat j = local * p;
            for (int row = 0; row < 3; ++row) j.row(row) *= s[row];
            work[i] = j;
        }
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCnsPairs);
}

class CnsRatios : public SameRunReporter {
    void printRatios() override {
        printAtMost("BM_RotateLimit / BM_EigenRotateLimit",
                    ratio("BM_RotateLimit/real_time", "BM_EigenRotateLimit/real_time"), 1.0);
        printAtMost("BM_JointOffset / BM_EigenJointOffset",
                    ratio("BM_JointOffset/real_time", "BM_EigenJointOffset/real_time"), 1.0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_RotateLimit", BM_RotateLimit)->UseRealTime();
    benchmark::RegisterBenchmark("BM_EigenRotateLimit", BM_EigenRotateLimit)->UseRealTime();
    benchmark::RegisterBenchmark("BM_JointOffset", BM_JointOffset)->UseRealTime();
    benchmark::RegisterBenchmark("BM_EigenJointOffset", BM_EigenJointOffset)->UseRealTime();
    CnsRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
